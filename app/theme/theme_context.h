#pragma once
// The one way views read colours: the palette of the theme that is showing, its shadows and the
// panel decoration. The accessors are cheap, so views call them in every paint.

#include "theme/app_palette.h"
#include "theme/theme_provider.h"

#include <QList>
#include <QPointF>

#include <optional>

namespace velmora {

struct AppShadow {
    QColor color;
    QPointF offset;
    qreal blur = 0;
};
using AppShadows = QList<AppShadow>;

struct BoxDecoration {
    QColor color;
    QColor borderColor;
    qreal borderWidth = 1;
    qreal radius = 0;
    AppShadows shadows;
};

struct PanelOptions {
    std::optional<QColor> color;
    std::optional<QColor> borderColor;
    bool elevated = false;
    std::optional<AppShadows> shadow;
};

// Forwards the signals of whichever provider is current, so a view can connect once, before or
// after the root view sets the provider.
class ThemeNotifier : public QObject {
    Q_OBJECT
signals:
    void themeAboutToChange();
    void themeChanged();
};

class AppThemeContext {
public:
    static ThemeNotifier& notifier();

    // The program's theme state. Until the root view sets one, a default provider (system mode,
    // nothing stored) stands in, so widgets built alone still draw.
    static ThemeProvider& provider();
    static void setProvider(ThemeProvider* provider);

    static bool isDarkMode() { return provider().isDarkMode(); }
    static const AppPalette& appPalette() { return isDarkMode() ? AppPalette::dark() : AppPalette::light(); }

    static QColor appBackground() { return appPalette().background; }
    static QColor appPanel() { return appPalette().panel; }
    static QColor appPanelAlt() { return appPalette().panelAlt; }
    static QColor appSurfaceHover() { return appPalette().surfaceHover; }
    static QColor appBorder() { return appPalette().border; }
    static QColor appTextPrimary() { return appPalette().textPrimary; }
    static QColor appTextSecondary() { return appPalette().textSecondary; }
    static QColor appTextMuted() { return appPalette().textMuted; }
    static QColor appAccent() { return appPalette().accent; }
    static QColor appAccentSoft() { return appPalette().accentSoft; }
    static QColor appOnAccent() { return appPalette().onAccent; }
    static QColor appSuccess() { return appPalette().success; }
    static QColor appWarning() { return appPalette().warning; }
    static QColor appDanger() { return appPalette().danger; }
    static QColor appInfo() { return appPalette().info; }
    static QColor appCodeBackground() { return appPalette().codeBackground; }
    static QColor appCodeText() { return appPalette().codeText; }

    static AppShadows appSoftShadow();
    static AppShadows appGlowShadow();
    static AppShadows appOverlayShadow();

    // A panel: filled, a 1-pixel border, rounded corners and the shadow asked for.
    static BoxDecoration panelDecoration(qreal radius, const PanelOptions& options = {});

    // Runs f after every change of the showing theme for as long as the view exists.
    template <typename F> static QMetaObject::Connection onThemeChanged(QObject* view, F f) {
        return QObject::connect(&notifier(), &ThemeNotifier::themeChanged, view, std::move(f));
    }
};

} // namespace velmora
