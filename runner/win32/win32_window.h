#pragma once
// The runner's top-level window: one window class for the process, a DPI-scaled overlapped window
// that stays hidden until it is presented, a title bar that follows the system's app mode, and one
// child window that fills the client area and holds the focus.

#include "title_bar_theme.h"

#include <windows.h>

#include <functional>
#include <string>

namespace velmora::win32 {

class Win32Window {
public:
    static constexpr const wchar_t* kWindowClassName = L"VelmoraWindow";

    struct Dependencies {
        // The DPI of a monitor, as the engine library reports it.
        std::function<UINT(HMONITOR monitor)> monitorDpi;
        ThemeApi theme;
    };

    explicit Win32Window(Dependencies dependencies);
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the native window, hidden, with the origin and size in logical pixels scaled by the
    // DPI of the monitor nearest to the origin. False when it or onWindowCreated fails.
    bool createWindow(const std::wstring& title, int x, int y, int width, int height);
    // Shows the window in its normal state.
    void present();
    // Destroys the native window, and unregisters the class when no window object is left.
    void tearDown();
    void attachContent(HWND content);
    void setQuitWhenClosed(bool quitWhenClosed) { m_quitWhenClosed = quitWhenClosed; }
    RECT clientRect() const;
    HWND windowHandle() const { return m_windowHandle; }
    void applySystemTheme(HWND window) const;

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool onWindowCreated() { return true; }
    virtual void onWindowDestroyed() {}

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Dependencies m_dependencies;
    bool m_quitWhenClosed = false;
    HWND m_windowHandle = nullptr;
    HWND m_childContent = nullptr;
};

} // namespace velmora::win32
