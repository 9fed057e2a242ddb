/*
 * Reads the user's app mode from the registry and passes it to the window manager as a title bar
 * attribute. Both calls go through ThemeApi and nothing is cached, so a caller re-applies the
 * theme by calling again whenever isThemeChangeMessage accepts a message.
 */
#include "title_bar_theme.h"

#include <cwchar>

namespace velmora::win32 {

namespace {

constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr DWORD kUseImmersiveDarkMode = 20;
// The same attribute's number on Windows 10 builds before 20H1.
constexpr DWORD kUseImmersiveDarkModeBefore20H1 = 19;

} // namespace

void applySystemTheme(HWND window, const ThemeApi& api) {
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    if (api.getRegistryValue(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD,
                             nullptr, &lightTheme, &size) != ERROR_SUCCESS) {
        return;
    }
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    // The newer attribute number is tried first; a system that rejects it gets the same value
    // under the older number.
    if (FAILED(api.setWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark)))) {
        api.setWindowAttribute(window, kUseImmersiveDarkModeBefore20H1, &dark, sizeof(dark));
    }
}

bool isThemeChangeMessage(UINT message, LPARAM lParam) {
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED) {
        return true;
    }
    const auto* area = reinterpret_cast<const wchar_t*>(lParam);
    // The order of the tests matters: lParam is a string pointer only for WM_SETTINGCHANGE and may
    // be any number for other messages, so it is read last.
    return message == WM_SETTINGCHANGE && area != nullptr && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

} // namespace velmora::win32
