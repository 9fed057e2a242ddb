/*
 * Keeps one current provider and relays its signals through a single notifier, so views stay
 * connected when the provider is replaced. Colours are looked up through that provider at each
 * call, which is why a view has to repaint after themeChanged.
 */
#include "theme/theme_context.h"

#include <QPointer>

namespace velmora {

namespace {

QPointer<ThemeProvider>& currentProvider() {
    // A QPointer turns null when its provider is destroyed, and provider() then falls back to the
    // default one.
    static QPointer<ThemeProvider> provider;
    return provider;
}

void follow(ThemeProvider* provider) {
    static QMetaObject::Connection aboutToChange;
    static QMetaObject::Connection changed;
    // Drops the old provider's connections first; otherwise its changes would still reach the
    // views.
    QObject::disconnect(aboutToChange);
    QObject::disconnect(changed);
    currentProvider() = provider;
    if (provider) {
        ThemeNotifier* notifier = &AppThemeContext::notifier();
        aboutToChange = QObject::connect(provider, &ThemeProvider::themeAboutToChange, notifier,
                                         &ThemeNotifier::themeAboutToChange);
        changed =
            QObject::connect(provider, &ThemeProvider::themeChanged, notifier, &ThemeNotifier::themeChanged);
    }
}

} // namespace

ThemeNotifier& AppThemeContext::notifier() {
    static ThemeNotifier* notifier = new ThemeNotifier();
    return *notifier;
}

ThemeProvider& AppThemeContext::provider() {
    if (!currentProvider()) {
        // Parented to nothing and kept for the run: the stand-in for programs without a root view.
        static ThemeProvider* fallback = new ThemeProvider();
        follow(fallback);
    }
    return *currentProvider();
}

void AppThemeContext::setProvider(ThemeProvider* provider) {
    if (provider == currentProvider()) {
        return;
    }
    // Sent before the switch, so listeners still read the old colours; themeChanged follows once
    // the new ones are in place.
    emit notifier().themeAboutToChange();
    follow(provider);
    emit notifier().themeChanged();
}

AppShadows AppThemeContext::appSoftShadow() {
    return {AppShadow{withAlpha(appPalette().shadow, 0.06), QPointF(0, 4), 12}};
}

AppShadows AppThemeContext::appGlowShadow() {
    return {AppShadow{withAlpha(appPalette().accent, 0.28), QPointF(0, 8), 24}};
}

AppShadows AppThemeContext::appOverlayShadow() {
    // With blur 44 and offset 18, shadowExtent gives 26 pixels above, 62 below and 44 at each
    // side.
    return {AppShadow{withAlpha(appPalette().shadow, 0.22), QPointF(0, 18), 44}};
}

BoxDecoration AppThemeContext::panelDecoration(qreal radius, const PanelOptions& options) {
    BoxDecoration decoration;
    decoration.color = options.color.value_or(appPanel());
    decoration.borderColor = options.borderColor.value_or(appBorder());
    decoration.radius = radius;
    // An explicit shadow list wins over elevated, and an empty one means no shadow.
    if (options.shadow) {
        decoration.shadows = *options.shadow;
    } else if (options.elevated) {
        decoration.shadows = appSoftShadow();
    }
    return decoration;
}

} // namespace velmora
