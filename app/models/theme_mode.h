#pragma once
// The user's choice of theme, stored under the preference "theme_mode".

#include <QString>

namespace velmora {

enum class ThemeMode { system, light, dark };

inline QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

// "light" and "dark" name their modes; any other stored text means system.
inline ThemeMode themeModeFromName(const QString& name) {
    if (name == QLatin1String("light")) {
        return ThemeMode::light;
    }
    if (name == QLatin1String("dark")) {
        return ThemeMode::dark;
    }
    return ThemeMode::system;
}

} // namespace velmora
