/*
 * Gives buttons their look by setting a property that the application's style sheet matches on,
 * and by adding a sheet of the button's own where the colours are special. apply() is the base
 * step that make() and outlinedIn() go through. Colours and icons fixed at the time of the call
 * are worked out again by handlers registered for theme changes.
 */
#include "widgets/app_button_style.h"

#include "theme/theme_context.h"
#include "theme/theme_style_sheet.h"

#include <QPushButton>
#include <QStyle>

namespace velmora {

namespace {

const char* kindName(AppButtonStyle::Kind kind) {
    // Danger shares the name of primary and differs by the button's own colours. Outlined leaves
    // the switch and takes the final return, which also serves as the fallback.
    switch (kind) {
    case AppButtonStyle::Kind::primary:
        return "primary";
    case AppButtonStyle::Kind::secondary:
        return "secondary";
    case AppButtonStyle::Kind::ghost:
        return "ghost";
    case AppButtonStyle::Kind::danger:
        return "primary";
    case AppButtonStyle::Kind::filled:
        return "filled";
    case AppButtonStyle::Kind::text:
        return "text";
    case AppButtonStyle::Kind::outlined:
        break;
    }
    return "outlined";
}

// The theme's sheet has no danger fill: the button carries its own colours, renewed with the theme.
void applyDangerColours(QAbstractButton* button) {
    const QColor danger = AppThemeContext::appDanger();
    const QColor onDanger = AppThemeContext::appOnAccent();
    // Hover moves away from the background's tone: lighter in the dark theme, darker in the light
    // one.
    const QColor hover = AppThemeContext::isDarkMode() ? danger.lighter(110) : danger.darker(110);
    // A widget's own sheet takes precedence over the application's, so these colours win over the
    // ones matched by buttonStyle.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; }"
                                         "QPushButton:hover { background-color: %3; }"
                                         "QPushButton:disabled { background-color: %4; color: %5; }")
                              .arg(cssColor(danger), cssColor(onDanger), cssColor(hover),
                                   cssColor(withAlpha(danger, 0.35)), cssColor(withAlpha(onDanger, 0.7))));
}

} // namespace

void AppButtonStyle::apply(QAbstractButton* button, Kind kind) {
    const bool danger = kind == Kind::danger;
    // Acts only when danger is switched on or off. An unset property reads as false, so a first
    // call with another kind leaves the button's own sheet alone.
    if (danger != button->property("dangerColours").toBool()) {
        button->setProperty("dangerColours", danger);
        button->setStyleSheet(QString());
        if (danger) {
            applyDangerColours(button);
            AppThemeContext::onThemeChanged(button, [button] {
                // The handler stays registered after the button changes to another kind, so it
                // checks the property before it puts the colours back.
                if (button->property("dangerColours").toBool()) {
                    applyDangerColours(button);
                }
            });
        }
    }
    button->setProperty("buttonStyle", QString::fromLatin1(kindName(kind)));
    button->setCursor(Qt::PointingHandCursor);
    // The style sheet matches on the property: polish again so the new one takes effect.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

void AppButtonStyle::themedIcon(QAbstractButton* button, AppIcon icon, int size,
                                std::function<QColor()> colour) {
    // Takes the colour as a function, not a value, so each run asks for the current theme's
    // colour.
    auto paint = [button, icon, size, colour] { button->setIcon(icon.icon(size, colour())); };
    paint();
    AppThemeContext::onThemeChanged(button, paint);
}

void AppButtonStyle::outlinedIn(QAbstractButton* button, std::function<QColor()> colour, qreal borderAlpha) {
    // Comes before the sheet is set, since apply() clears the button's own sheet when it leaves
    // the danger kind.
    apply(button, Kind::secondary);
    auto restyle = [button, colour, borderAlpha] {
        const QColor c = colour();
        // Everything derives from one colour: full for the text, borderAlpha for the border, 0.08
        // for the hover fill, and 0.4 for both text and border when disabled.
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %2; }"
                                             "QPushButton:hover { background-color: %3; }"
                                             "QPushButton:disabled { color: %4; border-color: %4; }")
                                  .arg(cssColor(c), cssColor(withAlpha(c, borderAlpha)),
                                       cssColor(withAlpha(c, 0.08)), cssColor(withAlpha(c, 0.4))));
    };
    restyle();
    AppThemeContext::onThemeChanged(button, restyle);
}

QPushButton* AppButtonStyle::make(const QString& text, Kind kind, QWidget* parent) {
    // Without a parent the button belongs to the caller until a layout or parent takes it.
    auto* button = new QPushButton(text, parent);
    apply(button, kind);
    return button;
}

} // namespace velmora
