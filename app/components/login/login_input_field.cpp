/*
 * Puts a label over a line edit and keeps the icons inside the edit as actions; the password kind
 * gets a second one that shows or hides the text. m_shown holds that choice: setPasswordShown()
 * applies it to the echo mode and then calls restyle(), which also runs on a theme change and
 * picks the matching eye.
 */
#include "components/login/login_input_field.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_style_sheet.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace velmora {

LoginInputField::LoginInputField(const QString& label, AppIcon icon, Kind kind, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_edit(new QLineEdit(this)), m_icon(icon),
      m_kind(kind) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_label->setFont(AppFonts::label());
    m_label->setBuddy(m_edit);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    m_edit->setAccessibleName(label);
    m_edit->setFont(AppFonts::body());
    // Added with an empty icon; the restyle() at the end of the constructor draws it in the
    // theme's colour.
    m_leading = m_edit->addAction(QIcon(), QLineEdit::LeadingPosition);
    if (kind == Kind::password) {
        m_edit->setEchoMode(QLineEdit::Password);
        // Exists for the password kind only and otherwise stays null, which restyle() checks.
        m_eye = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
        m_eye->setObjectName(QStringLiteral("passwordVisibility"));
        connect(m_eye, &QAction::triggered, this, [this] { setPasswordShown(!m_shown); });
    }
    AppThemeContext::onThemeChanged(this, [this] { restyle(); });
    restyle();
}

QString LoginInputField::text() const {
    return m_edit->text();
}

// Sets the echo mode whatever the kind, so it is for password fields only. Just the display
// changes: text() returns the typed text in both modes.
void LoginInputField::setPasswordShown(bool shown) {
    m_shown = shown;
    m_edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    restyle();
}

void LoginInputField::restyle() {
    const QColor muted = AppThemeContext::appTextMuted();
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(AppThemeContext::appTextSecondary())));
    // The icon is drawn in a fixed colour, so a theme change needs a new one.
    m_leading->setIcon(m_icon.icon(20, muted));
    // Only this one property: the rest of the field comes from the theme's style sheet.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    if (m_eye) {
        // An open eye offers to show the hidden password, a crossed one to hide it again.
        m_eye->setIcon((m_shown ? AppIcons::visibilityOff : AppIcons::visibility).icon(20, muted));
        m_eye->setToolTip(m_shown ? QStringLiteral("Скрыть пароль") : QStringLiteral("Показать пароль"));
        // The action shows only an icon, so its text repeats the tooltip to name what a click
        // would do now.
        m_eye->setText(m_eye->toolTip());
    }
}

} // namespace velmora
