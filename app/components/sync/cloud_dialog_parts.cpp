#include "components/sync/cloud_dialog_parts.h"

#include "services/sync/sync_types.h"
#include "theme/app_palette.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "theme/theme_style_sheet.h"
#include "widgets/app_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_modal.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

QWidget* buildChoice(const ChoiceDialogSpec& spec, const ModalController<int>& controller) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (!spec.text.isEmpty()) {
        column->addWidget(wrappingLabel(spec.text, AppFonts::body(), &AppThemeContext::appTextSecondary,
                                        QStringLiteral("choiceText")));
    }
    if (spec.extra) {
        column->addWidget(spec.extra());
    }
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    rowLayout->addStretch(1);
    QPushButton* first = nullptr;
    for (const ChoiceButton& choice : spec.buttons) {
        QPushButton* button = AppButtonStyle::make(choice.label, choice.kind);
        button->setObjectName(choice.objectName);
        if (choice.dangerText) {
            useDangerText(button);
        }
        if (choice.stay) {
            QObject::connect(button, &QPushButton::clicked, button,
                             [button, stay = choice.stay] { stay(button); });
        } else {
            QObject::connect(button, &QPushButton::clicked, button,
                             [controller, value = choice.value] { controller.complete(value); });
        }
        rowLayout->addWidget(button);
        first = first ? first : button;
    }
    std::function<void()> close;
    if (spec.dismissible) {
        close = [controller] { controller.dismiss(); };
    }
    auto* dialog = new AppDialog({.title = spec.title,
                                  .body = body,
                                  .icon = spec.icon,
                                  .actions = row,
                                  .maxWidth = spec.maxWidth,
                                  .closeAction = std::move(close)});
    dialog->setObjectName(spec.objectName.isEmpty() ? QStringLiteral("choiceDialog") : spec.objectName);
    // The first choice is the safe one ("Отмена", "Оставить"): Enter right away takes it.
    if (first) {
        dialog->setFocusProxy(first);
    }
    return dialog;
}

} // namespace

QCoro::Task<std::optional<int>> showChoiceDialog(QWidget* context, ChoiceDialogSpec spec) {
    ModalOptions options;
    options.name = spec.title;
    options.barrierDismissible = spec.dismissible;
    co_return co_await showModal<int>(
        context, [&spec](ModalController<int> controller) { return buildChoice(spec, controller); },
        std::move(options));
}

QWidget* keyTextBox(const QString& displayForm) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("keyTextBox"));
    box->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 12, 14, 12);
    auto* text = wrappingLabel(displayForm, AppFonts::code(13), &AppThemeContext::appCodeText,
                               QStringLiteral("keyText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFocusPolicy(Qt::StrongFocus);
    text->setAccessibleName(QStringLiteral("Ключ синхронизации"));
    text->setAccessibleDescription(displayForm);
    layout->addWidget(text);
    // The code block's background, drawn under the text.
    class CodeBackground : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                auto* w = static_cast<QWidget*>(watched);
                QPainter p(w);
                BoxDecoration fill;
                fill.color = AppThemeContext::appCodeBackground();
                fill.radius = 10;
                paintBoxDecoration(p, QRectF(w->rect()), fill);
            }
            return false;
        }
    };
    box->installEventFilter(new CodeBackground(box));
    AppThemeContext::onThemeChanged(box, [box] { box->update(); });
    return box;
}

TintedPanel::TintedPanel(QWidget* parent) : QWidget(parent) {
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void TintedPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    BoxDecoration box;
    box.color = AppThemeContext::appPanelAlt();
    box.borderColor = AppThemeContext::appBorder();
    box.radius = 12;
    paintBoxDecoration(p, QRectF(rect()), box);
}

IconView::IconView(AppIcon icon, int size, std::function<QColor()> color, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_color(std::move(color)) {
    setFixedSize(size, size);
    AppThemeContext::onThemeChanged(this, [this] { update(); });
}

void IconView::setIcon(AppIcon icon, std::function<QColor()> color) {
    m_icon = icon;
    m_color = std::move(color);
    update();
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_icon.paint(p, QRectF(rect()), m_color());
}

AppLabel* wrappingLabel(const QString& text, const QFont& font, std::function<QColor()> color,
                        const QString& objectName) {
    auto* label = new AppLabel(text, font, std::move(color));
    label->setElided(false);
    label->setObjectName(objectName);
    return label;
}

void useDangerText(QPushButton* button) {
    const auto apply = [button] {
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; }").arg(cssColor(AppThemeContext::appDanger())));
    };
    apply();
    AppThemeContext::onThemeChanged(button, apply);
}

QString failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SyncError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Неизвестная ошибка");
    }
}

} // namespace velmora
