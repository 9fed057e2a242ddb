#pragma once
// Keeps a window's title bar in the system's light or dark app mode. Shared by the Windows runner
// and the Qt build on Windows (a native event filter re-applies it on the same messages).

#include <windows.h>

#include <dwmapi.h>

#include <functional>

namespace velmora::win32 {

// The two system calls the title bar depends on, replaceable in tests.
struct ThemeApi {
    std::function<LSTATUS(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type, PVOID data,
                          LPDWORD size)>
        getRegistryValue = RegGetValueW;
    std::function<HRESULT(HWND window, DWORD attribute, LPCVOID value, DWORD size)> setWindowAttribute =
        DwmSetWindowAttribute;
};

// Dark title bar exactly when "AppsUseLightTheme" is 0; left alone when the value cannot be read.
void applySystemTheme(HWND window, const ThemeApi& api);

// True for the messages after which the app mode may have changed: WM_SETTINGCHANGE with
// "ImmersiveColorSet" (a switch between light and dark apps) and WM_DWMCOLORIZATIONCOLORCHANGED.
bool isThemeChangeMessage(UINT message, LPARAM lParam);

} // namespace velmora::win32
