#pragma once
// Helpers shared by the window tests: the quit message, window rectangles and a title bar theme
// that reads a scratch registry key and records what it would have set.

#include "title_bar_theme.h"

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::win32 {

// Takes the pending quit message off the thread's queue and returns its code.
std::optional<int> takeQuitMessage();

struct Rect {
    LONG left, top, width, height;
    bool operator==(const Rect&) const = default;
};
Rect windowRect(HWND window);
// The child's rectangle in its parent's client coordinates.
Rect childRect(HWND child);
Rect clientRectOf(HWND window);

// Reads "AppsUseLightTheme" from the same path under a scratch key instead of the user's own, with
// the real registry call, and records the title bar attributes instead of setting them.
class ThemeRecorder {
public:
    struct AttributeCall {
        HWND window;
        DWORD attribute;
        BOOL value;
        DWORD size;
        bool operator==(const AttributeCall&) const = default;
    };

    ThemeRecorder();
    ~ThemeRecorder();

    void setValue(DWORD type, const void* data, DWORD size);
    void removeValue();
    ThemeApi api();

    std::vector<AttributeCall> calls;
    std::map<DWORD, HRESULT> refusedAttributes;

private:
    HKEY m_scratch = nullptr;
};

// A theme that finds no value, for tests that are not about the title bar.
ThemeApi noTheme();

} // namespace velmora::win32
