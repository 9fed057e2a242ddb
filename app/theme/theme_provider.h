#pragma once
// The theme state of the program: the user's mode (system, light, dark), kept through the storage
// service, and which theme is showing. Views listen to themeChanged with themselves as context.

#include "models/theme_mode.h"
#include "platform/async/async.h"

#include <QObject>

#include <functional>
#include <optional>

namespace velmora {

class FileLogger;

// How the theme mode is kept between runs. An empty load means nothing is stored; an empty save
// keeps the mode for this run only. (Outside the provider, so that an empty one can be its
// constructor's default.)
struct ThemeStorage {
    std::function<QCoro::Task<std::optional<ThemeMode>>()> load;
    std::function<QCoro::Task<>(ThemeMode)> save;
    // Where a mode that could not be read or kept is noted.
    FileLogger* logger = nullptr;
};

class ThemeProvider : public QObject {
    Q_OBJECT
public:
    using Storage = ThemeStorage;
    using BrightnessSource = std::function<bool()>; // true while the desktop is dark

    explicit ThemeProvider(Storage storage = {}, BrightnessSource platformIsDark = {},
                           QObject* parent = nullptr);

    ThemeMode themeMode() const { return m_mode; }
    // True while the theme that is showing is the dark one.
    bool isDarkMode() const;
    bool platformIsDark() const { return m_platformDark; }
    bool isLoaded() const { return m_loaded; }

    // Stores the mode and only then shows it; the same mode again does nothing.
    QCoro::Task<> setThemeMode(ThemeMode mode);

    // Reads the desktop's brightness again (called on palette changes of the platform).
    void refreshPlatformBrightness();

    // The lightness of the platform palette's window colour: the best guess Qt 6.4 allows.
    static bool paletteSaysDark();

signals:
    // Before the showing theme changes, so a view can take a snapshot for a cross-fade.
    void themeAboutToChange();
    void themeChanged();
    void loadFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> load();
    void show(ThemeMode mode);

    Storage m_storage;
    BrightnessSource m_brightness;
    ThemeMode m_mode = ThemeMode::system;  // the chosen mode
    ThemeMode m_shown = ThemeMode::system; // the mode the listeners were told about
    bool m_platformDark = false;
    bool m_loaded = false;
    bool m_chosen = false; // a mode was set before the stored one arrived
    async::LifeGuard m_life;
};

} // namespace velmora
