/*
 * Applies the system theme to a Qt window once at construction and again from a native event
 * filter. The constructor does not install the filter, so its owner has to.
 */
#include "windows_title_bar.h"

#include "win32/title_bar_theme.h"

namespace velmora::runner {

WindowsTitleBar::WindowsTitleBar(QWidget* window) : m_window(window) {
    // winId() creates the native window if there is none yet, so a handle exists for the first
    // application.
    win32::applySystemTheme(reinterpret_cast<HWND>(window->winId()), win32::ThemeApi{});
}

bool WindowsTitleBar::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "windows_generic_MSG" || m_window == nullptr) {
        return false;
    }
    const auto* msg = static_cast<const MSG*>(message);
    // internalWinId() does not create a window, so filtering a message has no such side effect; a
    // null handle is skipped below.
    const auto window = reinterpret_cast<HWND>(m_window->internalWinId());
    if (window != nullptr && msg->hwnd == window && win32::isThemeChangeMessage(msg->message, msg->lParam)) {
        win32::applySystemTheme(window, win32::ThemeApi{});
    }
    // Qt handles the message as well.
    return false;
}

} // namespace velmora::runner
