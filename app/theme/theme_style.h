#pragma once
// The two themes of the program, built from the palettes: a Qt palette and a style sheet over
// the Fusion style. install() makes a provider the program's theme state and restyles the
// application on every change of the showing theme.

#include "theme/app_palette.h"

#include <QPalette>
#include <QString>

namespace velmora {

class ThemeProvider;

class AppTheme {
public:
    static const AppTheme& lightTheme();
    static const AppTheme& darkTheme();
    // The theme that is showing now.
    static const AppTheme& current();

    static void install(ThemeProvider* provider);
    static void apply(const AppTheme& theme);

    bool isDark() const { return m_dark; }
    const AppPalette& palette() const { return *m_palette; }
    const QPalette& qtPalette() const { return m_qtPalette; }
    const QString& styleSheet() const { return m_styleSheet; }

private:
    AppTheme(bool dark, const AppPalette& palette);

    bool m_dark;
    const AppPalette* m_palette;
    QPalette m_qtPalette;
    QString m_styleSheet;
};

} // namespace velmora
