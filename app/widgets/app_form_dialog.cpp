#include "widgets/app_form_dialog.h"

#include "platform/async/async.h"
#include "platform/errors/user_text_error.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_style_sheet.h"
#include "widgets/app_button_style.h"
#include "widgets/app_label.h"
#include "widgets/app_progress_ring.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace velmora {

struct AppFormDialog::Parts {
    QWidget* body;
    QWidget* fieldsBox;
    QLabel* failure;
    QWidget* actions;
    QPushButton* cancel;
    QPushButton* submit;
};

AppFormDialog::Parts AppFormDialog::makeParts(const AppFormDialogOptions& options) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (!options.message.isEmpty()) {
        auto* message = new AppLabel(options.message, AppFonts::body(), &AppThemeContext::appTextMuted, body);
        message->setObjectName(QStringLiteral("formMessage"));
        message->setElided(false);
        column->addWidget(message);
    }
    auto* fieldsBox = new QWidget(body);
    auto* fields = new QVBoxLayout(fieldsBox);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(options.fieldSpacing);
    column->addWidget(fieldsBox);
    auto* failure = new QLabel(body);
    failure->setObjectName(QStringLiteral("formFailure"));
    failure->setFont(AppFonts::smallBody());
    failure->setWordWrap(true);
    failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failure->hide();
    column->addWidget(failure);

    auto* cancel = AppButtonStyle::make(options.cancelLabel, AppButtonStyle::Kind::ghost);
    cancel->setObjectName(QStringLiteral("formCancel"));
    auto* submit = AppButtonStyle::make(options.submitLabel, AppButtonStyle::Kind::primary);
    submit->setObjectName(QStringLiteral("formSubmit"));
    // The name stays while the busy ring stands in for the text.
    submit->setAccessibleName(options.submitLabel);
    return {body, fieldsBox, failure, buttonRow({cancel, submit}), cancel, submit};
}

AppFormDialog::AppFormDialog(const AppFormDialogOptions& options, ModalLayer* layer, QWidget* parent)
    : AppFormDialog(options, layer, parent, makeParts(options)) {}

AppFormDialog::AppFormDialog(const AppFormDialogOptions& options, ModalLayer* layer, QWidget* parent,
                             Parts parts)
    : AppDialog({.title = options.title,
                 .body = parts.body,
                 .icon = options.icon,
                 .subtitle = options.subtitle,
                 .actions = parts.actions,
                 .maxWidth = options.maxWidth,
                 .closeAction = options.closeButton ? std::function<void()>([this] { cancel(); }) : nullptr},
                parent),
      m_layer(layer), m_fieldsBox(parts.fieldsBox), m_failure(parts.failure), m_cancelButton(parts.cancel),
      m_submitButton(parts.submit), m_ring(new AppProgressRing(parts.submit, 16)),
      m_submitLabel(options.submitLabel) {
    setObjectName(QStringLiteral("formDialog"));
    m_ring->hide();
    connect(m_cancelButton, &QPushButton::clicked, this, &AppFormDialog::cancel);
    connect(m_submitButton, &QPushButton::clicked, this, &AppFormDialog::submit);
    auto recolour = [this] {
        m_failure->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(AppThemeContext::appDanger())));
        // The ring shows on the disabled button's faded accent fill, light in the light theme and
        // dark in the dark one: the primary text colour stands out on both.
        m_ring->setColor(AppThemeContext::appTextPrimary());
    };
    recolour();
    AppThemeContext::onThemeChanged(this, recolour);
}

AppTextField* AppFormDialog::addField(AppTextFieldOptions options) {
    auto* field = new AppTextField(std::move(options), m_fieldsBox);
    m_fieldsBox->layout()->addWidget(field);
    if (m_fields.isEmpty()) {
        // The dialog opens with the first field focused.
        setFocusProxy(field);
    }
    m_fields.append(field);
    return field;
}

void AppFormDialog::addWidget(QWidget* widget) {
    widget->setParent(m_fieldsBox);
    m_fieldsBox->layout()->addWidget(widget);
}

bool AppFormDialog::isOpen() const {
    return m_layer && !m_layer->isFinished();
}

QString AppFormDialog::failureText() const {
    return m_failure->isHidden() ? QString() : m_failure->text();
}

void AppFormDialog::cancel() {
    if (m_layer) {
        m_layer->dismiss();
    }
}

bool AppFormDialog::refuseField(QWidget* within, const QString& label, const QString& message) {
    if (!within) {
        return false;
    }
    const QList<AppFormDialog*> forms = within->window()->findChildren<AppFormDialog*>();
    for (auto form = forms.crbegin(); form != forms.crend(); ++form) {
        if (!(*form)->isOpen() || !(*form)->isVisible()) {
            continue;
        }
        for (AppTextField* field : std::as_const((*form)->m_fields)) {
            if (field->label() == label) {
                field->setError(message);
                field->input()->setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
        return false;
    }
    return false;
}

void AppFormDialog::submit() {
    if (m_busy || !m_submit || !m_layer || m_layer->isFinished()) {
        return;
    }
    for (AppTextField* field : std::as_const(m_fields)) {
        field->setError(QString());
    }
    showFailure(QString());
    async::detach(run(this, m_submit));
}

QCoro::Task<> AppFormDialog::run(QPointer<AppFormDialog> self, Submit step) {
    std::optional<std::any> value;
    QString failure;
    try {
        // The step runs at once up to its first wait; a step that ends there (a plain
        // validation) never shows the busy state.
        QCoro::Task<std::optional<std::any>> running = step();
        if (!running.isReady()) {
            self->setBusy(true);
        }
        value = co_await std::move(running);
    } catch (...) {
        // Steps throw the program's user failures; the kit has no log for anything else, which
        // shows the neutral text.
        failure = currentUserText();
    }
    if (!self) {
        co_return;
    }
    self->setBusy(false);
    if (value) {
        if (self->m_layer) {
            self->m_layer->finish(std::move(*value));
        }
    } else if (!failure.isEmpty()) {
        self->showFailure(failure);
    }
}

void AppFormDialog::setBusy(bool busy) {
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    // The button keeps its width while the ring stands in for its text.
    if (busy) {
        m_idleMinimumWidth = m_submitButton->minimumWidth();
        m_idleMaximumWidth = m_submitButton->maximumWidth();
        m_submitButton->setFixedWidth(m_submitButton->sizeHint().width());
        // Disabled, the button would hand its focus on to the next control (the close button);
        // the first field holds it meanwhile, and it comes back afterwards.
        m_focusBeforeBusy = focusWidget();
        if (m_submitButton->hasFocus() || focusWidget() == m_submitButton) {
            setFocus(Qt::OtherFocusReason);
        }
    } else {
        m_submitButton->setMinimumWidth(m_idleMinimumWidth);
        m_submitButton->setMaximumWidth(m_idleMaximumWidth);
    }
    m_submitButton->setEnabled(!busy);
    if (!busy && m_focusBeforeBusy && isAncestorOf(m_focusBeforeBusy)) {
        m_focusBeforeBusy->setFocus(Qt::OtherFocusReason);
    }
    m_submitButton->setText(busy ? QString() : m_submitLabel);
    m_ring->setVisible(busy);
    placeRing();
    for (AppTextField* field : std::as_const(m_fields)) {
        field->setReadOnly(busy);
    }
}

void AppFormDialog::showFailure(const QString& text) {
    m_failure->setText(text);
    m_failure->setVisible(!text.isEmpty());
}

void AppFormDialog::placeRing() {
    m_ring->move((m_submitButton->width() - m_ring->width()) / 2,
                 (m_submitButton->height() - m_ring->height()) / 2);
}

void AppFormDialog::resizeEvent(QResizeEvent* event) {
    AppDialog::resizeEvent(event);
    placeRing();
}

void AppFormDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A focused button takes Enter itself (AppDialog); anywhere else Enter submits. A multi-line
    // field keeps Enter for its new lines and never passes it on.
    if (enter && !qobject_cast<QAbstractButton*>(focusWidget())) {
        submit();
        return;
    }
    AppDialog::keyPressEvent(event);
}

} // namespace velmora
