/*
 * Reads native window state into simple values and builds the theme functions that tests hand to a
 * window. The recorder's functions work on a scratch registry key and on the recorder's own lists,
 * so they must not be called after it is destroyed.
 */
#include "window_test_support.h"

namespace velmora::win32 {

namespace {

constexpr const wchar_t* kScratchKey = L"Software\\VelmoraWin32Tests";
constexpr const wchar_t* kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

} // namespace

std::optional<int> takeQuitMessage() {
    MSG message{};
    // Using WM_QUIT as both ends of the filter leaves other waiting messages in the queue.
    if (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) == 0) {
        return std::nullopt;
    }
    return static_cast<int>(message.wParam);
}

Rect windowRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Rect childRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    // The count of 2 treats the RECT as two points, so both corners move from screen to parent
    // coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

Rect clientRectOf(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

ThemeRecorder::ThemeRecorder() {
    // Clears what an interrupted earlier run may have left, so each recorder starts without a
    // value.
    RegDeleteTreeW(HKEY_CURRENT_USER, kScratchKey);
    RegCreateKeyExW(HKEY_CURRENT_USER, kScratchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_scratch,
                    nullptr);
}

ThemeRecorder::~ThemeRecorder() {
    RegCloseKey(m_scratch);
    RegDeleteTreeW(HKEY_CURRENT_USER, kScratchKey);
}

void ThemeRecorder::setValue(DWORD type, const void* data, DWORD size) {
    // Creates the subkey under the scratch key when it is not there yet.
    RegSetKeyValueW(m_scratch, kPersonalizeKey, L"AppsUseLightTheme", type, data, size);
}

void ThemeRecorder::removeValue() {
    RegDeleteKeyValueW(m_scratch, kPersonalizeKey, L"AppsUseLightTheme");
}

ThemeApi ThemeRecorder::api() {
    ThemeApi api;
    api.getRegistryValue = [this](HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type,
                                  PVOID data, LPDWORD size) -> LSTATUS {
        if (key != HKEY_CURRENT_USER) {
            return ERROR_FILE_NOT_FOUND;
        }
        // Only the root key is swapped. Path, flags and type checks are the caller's own, so a
        // value of the wrong type is rejected by the system itself.
        return RegGetValueW(m_scratch, subKey, value, flags, type, data, size);
    };
    api.setWindowAttribute = [this](HWND window, DWORD attribute, LPCVOID value, DWORD size) -> HRESULT {
        // Recorded before the refusal is looked up, so refused attempts appear in the list too.
        calls.push_back({window, attribute, *static_cast<const BOOL*>(value), size});
        const auto refused = refusedAttributes.find(attribute);
        return refused == refusedAttributes.end() ? S_OK : refused->second;
    };
    return api;
}

ThemeApi noTheme() {
    ThemeApi api;
    api.getRegistryValue = [](HKEY, LPCWSTR, LPCWSTR, DWORD, LPDWORD, PVOID, LPDWORD) -> LSTATUS {
        return ERROR_FILE_NOT_FOUND;
    };
    api.setWindowAttribute = [](HWND, DWORD, LPCVOID, DWORD) -> HRESULT { return E_NOTIMPL; };
    return api;
}

} // namespace velmora::win32
