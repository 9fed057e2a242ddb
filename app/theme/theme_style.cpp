/*
 * Builds the light and dark themes from their palettes and puts the showing one on the
 * application. install() sets the provider in AppThemeContext and connects the notifier to
 * apply(), so a change of theme picks current() again and replaces the widget palette and the
 * style sheet. The style and the font are set once, on the first apply(). A QApplication must
 * exist by then, since all of this goes through it.
 */
#include "theme/theme_style.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_style_sheet.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

namespace velmora {

namespace {

// Fusion with the theme's tooltip delay and icon size.
class AppStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion style made here.
    AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ToolTip_WakeUpDelay) {
            return 350;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_SmallIconSize:
        case PM_ButtonIconSize:
        case PM_ToolBarIconSize:
            return 20;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

QPalette buildQtPalette(bool dark, const AppPalette& p) {
    QPalette pal;
    pal.setColor(QPalette::Window, p.background);
    pal.setColor(QPalette::WindowText, p.textPrimary);
    // The same choice as inputFill in the style sheet, so fields agree whichever of the two
    // colours them.
    pal.setColor(QPalette::Base, dark ? p.panelAlt : p.panel);
    pal.setColor(QPalette::AlternateBase, p.panelAlt);
    pal.setColor(QPalette::Text, p.textPrimary);
    pal.setColor(QPalette::Button, p.panelAlt);
    pal.setColor(QPalette::ButtonText, p.textPrimary);
    pal.setColor(QPalette::BrightText, p.onAccent);
    pal.setColor(QPalette::Highlight, p.accent);
    pal.setColor(QPalette::HighlightedText, p.onAccent);
    pal.setColor(QPalette::PlaceholderText, p.textMuted);
    // The dark theme swaps its text and background colours for tooltips; the light one uses opaque
    // rgb(31, 36, 48) under white text. The style sheet repeats this pair as tipBg and tipFg, so
    // change both together.
    pal.setColor(QPalette::ToolTipBase, dark ? p.textPrimary : QColor::fromRgba(0xFF1F2430));
    pal.setColor(QPalette::ToolTipText, dark ? p.background : QColor(Qt::white));
    pal.setColor(QPalette::Link, p.accent);
    pal.setColor(QPalette::LinkVisited, p.accent);
    pal.setColor(QPalette::Light, p.panel);
    pal.setColor(QPalette::Midlight, p.border);
    pal.setColor(QPalette::Mid, p.outline);
    pal.setColor(QPalette::Dark, p.outline);
    pal.setColor(QPalette::Shadow, p.shadow);
    // Must follow the calls above: setColor() without a group writes all the colour groups and
    // would overwrite these disabled colours.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Disabled, role, p.textMuted);
    }
    return pal;
}

} // namespace

// Only the address of the palette is kept, so the palette must outlive the theme.
AppTheme::AppTheme(bool dark, const AppPalette& palette)
    : m_dark(dark), m_palette(&palette), m_qtPalette(buildQtPalette(dark, palette)),
      m_styleSheet(buildStyleSheet(dark, palette)) {}

const AppTheme& AppTheme::lightTheme() {
    static const AppTheme theme(false, AppPalette::light());
    return theme;
}

const AppTheme& AppTheme::darkTheme() {
    static const AppTheme theme(true, AppPalette::dark());
    return theme;
}

const AppTheme& AppTheme::current() {
    return AppThemeContext::isDarkMode() ? darkTheme() : lightTheme();
}

void AppTheme::apply(const AppTheme& theme) {
    static bool styled = false;
    if (!styled) {
        styled = true;
        QApplication::setStyle(new AppStyle);
        QApplication::setFont(AppFonts::body());
    }
    // A class palette, not the application palette: the application palette stays the
    // platform's, which is how the system mode reads the desktop's brightness.
    QApplication::setPalette(theme.qtPalette(), "QWidget");
    qApp->setStyleSheet(theme.styleSheet());
}

void AppTheme::install(ThemeProvider* provider) {
    // Kept across calls, so a second install() changes the provider without connecting again,
    // which would apply the theme twice per change.
    static QMetaObject::Connection following;
    if (!following) {
        // Connected first, so the style sheet is in place before the views redraw.
        following = QObject::connect(&AppThemeContext::notifier(), &ThemeNotifier::themeChanged, qApp,
                                     [] { apply(current()); });
    }
    AppThemeContext::setProvider(provider);
    apply(current());
}

} // namespace velmora
