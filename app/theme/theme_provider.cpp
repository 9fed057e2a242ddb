/*
 * Holds the chosen mode apart from the shown one: a choice is recorded at once, but isDarkMode()
 * follows the shown mode, which moves between themeAboutToChange and themeChanged. Construction
 * reads the platform's brightness, then starts a detached load whose result counts only if no mode
 * was chosen meanwhile. Palette events of the application lead to a new brightness reading. The
 * coroutines take a life token before they wait, because the provider may be destroyed before they
 * resume.
 */
#include "theme/theme_provider.h"

#include "utils/file_logger.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <exception>

namespace velmora {

ThemeProvider::ThemeProvider(Storage storage, BrightnessSource platformIsDark, QObject* parent)
    : QObject(parent), m_storage(std::move(storage)), m_brightness(std::move(platformIsDark)) {
    if (!m_brightness) {
        m_brightness = &ThemeProvider::paletteSaysDark;
    }
    m_platformDark = m_brightness();
    if (qApp) {
        qApp->installEventFilter(this);
    }
    async::detach(load());
}

bool ThemeProvider::paletteSaysDark() {
    if (!qGuiApp) {
        return false;
    }
    const QPalette palette = QGuiApplication::palette();
    // Text lighter than its window means a dark theme: window lightness 40 with text 220 gives
    // true, equal values give false.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool ThemeProvider::isDarkMode() const {
    switch (m_shown) {
    case ThemeMode::dark:
        return true;
    case ThemeMode::light:
        return false;
    case ThemeMode::system:
        break;
    }
    return m_platformDark;
}

void ThemeProvider::show(ThemeMode mode) {
    emit themeAboutToChange();
    m_shown = mode;
    emit themeChanged();
}

QCoro::Task<> ThemeProvider::load() {
    const auto alive = m_life.token();
    FileLogger* const logger = m_storage.logger; // the provider may be gone when the load fails
    std::optional<ThemeMode> stored;
    try {
        if (m_storage.load) {
            stored = co_await m_storage.load();
        }
    } catch (...) {
        // The theme stays the system's.
        logFailure(logger, QStringLiteral("Не удалось загрузить тему"), std::current_exception());
    }
    if (!alive) {
        co_return;
    }
    m_loaded = true;
    // A choice made while the stored mode was being read is newer than the stored one.
    if (stored && !m_chosen) {
        m_mode = *stored;
        show(*stored);
    }
    emit loadFinished();
}

QCoro::Task<> ThemeProvider::setThemeMode(ThemeMode mode) {
    if (mode == m_mode) {
        co_return;
    }
    // Recorded before the save is awaited, so overlapping calls can be told apart: if dark is
    // chosen while light is saving, the light call finds m_mode dark and shows nothing.
    m_mode = mode;
    m_chosen = true;
    const auto alive = m_life.token();
    FileLogger* const logger = m_storage.logger;
    if (m_storage.save) {
        try {
            co_await m_storage.save(mode);
        } catch (...) {
            // The mode holds for this run only.
            logFailure(logger, QStringLiteral("Не удалось сохранить тему"), std::current_exception());
        }
    }
    // A later call may have chosen again while this one was saving: show only the newest choice.
    if (alive && m_mode == mode) {
        show(mode);
    }
}

void ThemeProvider::refreshPlatformBrightness() {
    const bool dark = m_brightness();
    if (dark == m_platformDark) {
        return;
    }
    // An explicit mode does not depend on the platform, so nothing visible changes and no signal
    // is sent; the new value is kept for a later return to system.
    if (m_shown == ThemeMode::system) {
        emit themeAboutToChange();
        m_platformDark = dark;
        emit themeChanged();
    } else {
        m_platformDark = dark;
    }
}

bool ThemeProvider::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        refreshPlatformBrightness();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora
