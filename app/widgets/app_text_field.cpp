#include "widgets/app_text_field.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_style_sheet.h"
#include "widgets/app_accessible.h"
#include "widgets/app_focus.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

AppTextField::AppTextField(AppTextFieldOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_label = new QLabel(m_options.label, this);
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_label->setFont(AppFonts::label());
    m_label->setVisible(!m_options.label.isEmpty());
    layout->addWidget(m_label);

    const QFont font = m_options.monospace ? AppFonts::code(13.5) : AppFonts::body();
    QWidget* input = nullptr;
    if (m_options.kind == AppTextFieldKind::multiLine) {
        m_plain = new QPlainTextEdit(this);
        m_plain->setFont(font);
        m_plain->setPlaceholderText(m_options.placeholder);
        m_plain->setTabChangesFocus(true);
        m_plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The theme pads a plain-text edit less than a line edit: this margin makes one line as
        // tall as a single-line field and lines its text up with theirs.
        m_plain->document()->setDocumentMargin(7.5);
        // The layout tells when the line count changes: with the text, and with the width for
        // a wrapped text.
        connect(m_plain->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                this, [this] { fitLines(); });
        // The frame's width is known only once the style sheet has polished the input.
        m_plain->installEventFilter(this);
        if (!m_options.lineBreaks) {
            connect(m_plain, &QPlainTextEdit::textChanged, this, [this] { joinLines(); });
        }
        input = m_plain;
    } else {
        m_edit = new QLineEdit(this);
        m_edit->setFont(font);
        m_edit->setPlaceholderText(m_options.placeholder);
        if (m_options.maxLength > 0) {
            m_edit->setMaxLength(m_options.maxLength);
        }
        if (!m_options.icon.isNull()) {
            m_leading = m_edit->addAction(QIcon(), QLineEdit::LeadingPosition);
            for (QObject* shown : m_leading->associatedObjects()) {
                if (auto* button = qobject_cast<QToolButton*>(shown)) {
                    AppAccessible::markDecoration(button);
                }
            }
        }
        if (m_options.kind == AppTextFieldKind::password) {
            m_edit->setEchoMode(QLineEdit::Password);
            m_eye = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
            m_eye->setObjectName(QStringLiteral("passwordVisibility"));
            connect(m_eye, &QAction::triggered, this, [this] { setPasswordShown(!m_shown); });
            // The line edit's own button for it takes no focus: Tab would skip it.
            for (QObject* shown : m_eye->associatedObjects()) {
                if (auto* button = qobject_cast<QToolButton*>(shown)) {
                    button->setObjectName(QStringLiteral("passwordVisibilityButton"));
                    button->setFocusPolicy(Qt::TabFocus);
                    // It draws only its icon: the focus shows as the kit's ring.
                    AppFocus::drawFocusRing(button, 6);
                }
            }
        }
        input = m_edit;
    }
    input->setObjectName(QStringLiteral("fieldInput"));
    input->setAccessibleName(m_options.accessibleName.isEmpty() ? m_options.label : m_options.accessibleName);
    m_label->setBuddy(input);
    setFocusProxy(input);
    layout->addWidget(input);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("fieldError"));
    AppAccessible::markAlert(m_error);
    m_error->setFont(AppFonts::smallBody());
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    AppThemeContext::onThemeChanged(this, [this] { restyle(); });
    restyle();
    fitLines();
}

QWidget* AppTextField::input() const {
    return m_plain ? static_cast<QWidget*>(m_plain) : m_edit;
}

QString AppTextField::label() const {
    return m_options.label;
}

QString AppTextField::text() const {
    return m_plain ? m_plain->toPlainText() : m_edit->text();
}

void AppTextField::setText(const QString& text) {
    if (m_plain) {
        m_plain->setPlainText(text);
    } else {
        m_edit->setText(text);
    }
}

void AppTextField::setReadOnly(bool readOnly) {
    if (m_plain) {
        m_plain->setReadOnly(readOnly);
    } else {
        m_edit->setReadOnly(readOnly);
    }
}

void AppTextField::setError(const QString& message) {
    const bool changed = message != m_error->text();
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    QWidget* field = input();
    // Screen readers hear the error with the field, and at once as an alert when it comes.
    field->setAccessibleDescription(message);
    if (changed && !message.isEmpty()) {
        AppAccessible::announce(m_error);
    }
    if (field->property("error").toBool() != !message.isEmpty()) {
        field->setProperty("error", !message.isEmpty());
        field->style()->unpolish(field);
        field->style()->polish(field);
        field->update();
    }
}

QString AppTextField::error() const {
    return m_error->text();
}

void AppTextField::setPasswordShown(bool shown) {
    m_shown = shown;
    m_edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    restyle();
}

bool AppTextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_plain && !m_options.lineBreaks && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Not taken here: the key goes on to the parents.
            event->ignore();
            return true;
        }
    }
    if (watched == m_plain && (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange ||
                               event->type() == QEvent::FontChange || event->type() == QEvent::Show)) {
        fitLines();
    }
    return QWidget::eventFilter(watched, event);
}

void AppTextField::joinLines() {
    QTextDocument* doc = m_plain->document();
    if (doc->blockCount() < 2) {
        return;
    }
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    while (doc->blockCount() > 1) {
        const QTextBlock first = doc->firstBlock();
        cursor.setPosition(first.position() + first.length() - 1);
        cursor.deleteChar();
        cursor.insertText(QStringLiteral(" "));
    }
    cursor.endEditBlock();
}

void AppTextField::fitLines() {
    if (!m_plain) {
        return;
    }
    // The plain-text layout counts its size in lines, wrapped lines included.
    const int most = std::max(1, m_options.maxLines);
    const int lines =
        std::clamp(static_cast<int>(m_plain->document()->documentLayout()->documentSize().height()),
                   std::clamp(m_options.minLines, 1, most), most);
    // One pixel more than the lines take: the edit shows a scroll bar for a line that only just
    // fits.
    const int height = lines * m_plain->fontMetrics().lineSpacing() +
                       static_cast<int>(2 * m_plain->document()->documentMargin()) +
                       2 * m_plain->frameWidth() + 1;
    if (m_plain->height() != height || m_plain->minimumHeight() != height) {
        m_plain->setFixedHeight(height);
    }
}

void AppTextField::restyle() {
    const QColor muted = AppThemeContext::appTextMuted();
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(AppThemeContext::appTextSecondary())));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(AppThemeContext::appDanger())));
    if (m_leading) {
        m_leading->setIcon(m_options.icon.icon(20, muted));
    }
    if (m_edit) {
        // Only this one property: the rest of the field comes from the theme's style sheet.
        m_edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    }
    if (m_eye) {
        // An open eye offers to show the hidden password, a crossed one to hide it again.
        m_eye->setIcon((m_shown ? AppIcons::visibilityOff : AppIcons::visibility).icon(20, muted));
        m_eye->setToolTip(m_shown ? QStringLiteral("Скрыть пароль") : QStringLiteral("Показать пароль"));
        m_eye->setText(m_eye->toolTip());
        for (QObject* shown : m_eye->associatedObjects()) {
            if (auto* button = qobject_cast<QToolButton*>(shown)) {
                button->setAccessibleName(m_eye->toolTip());
            }
        }
    }
    fitLines();
}

} // namespace velmora
