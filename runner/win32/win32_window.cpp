/*
 * Wraps one native window in a C++ object. createWindow passes the object through CreateWindowExW,
 * windowProcedure stores it with the window at WM_NCCREATE, and later messages reach the virtual
 * handleMessage through that pointer. Window objects share one window class, registered at the
 * first creation and removed when the count of objects falls to zero. The count and the class flag
 * have no lock, so the objects belong on one thread.
 */
#include "win32_window.h"

namespace velmora::win32 {

namespace {

constexpr WORD kAppIconResource = 101;

// Process-wide and touched only on the window thread.
int activeWindowCount = 0;

// Set after the first registration attempt and cleared by unregisterWindowClass, so a later
// createWindow can register the class again.
bool& windowClassRegistered() {
    static bool registered = false;
    return registered;
}

void registerWindowClass(WNDPROC procedure) {
    if (windowClassRegistered()) {
        return;
    }
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kAppIconResource));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = Win32Window::kWindowClassName;
    // A failed registration shows as a failed window creation.
    RegisterClassW(&windowClass);
    windowClassRegistered() = true;
}

void unregisterWindowClass() {
    UnregisterClassW(Win32Window::kWindowClassName, GetModuleHandleW(nullptr));
    windowClassRegistered() = false;
}

// Scales the non-client area with the monitor's DPI where the system offers it.
void enableNonClientDpiScaling(HWND window) {
    // The function is looked up at run time because older Windows 10 builds and earlier systems
    // lack it; a direct import would keep the program from starting there.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (user32 == nullptr) {
        return;
    }
    using EnableFunction = BOOL(WINAPI*)(HWND);
    if (auto enable = reinterpret_cast<EnableFunction>(
            reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")))) {
        enable(window);
    }
    // Balances the LoadLibraryA above, which raised the library's reference count.
    FreeLibrary(user32);
}

// Drops the fraction: at 120 DPI the scale is 1.25, so 10 becomes 12 and 1280 becomes 1600.
int scaled(int value, double scale) {
    return static_cast<int>(value * scale);
}

} // namespace

Win32Window::Win32Window(Dependencies dependencies) : m_dependencies(std::move(dependencies)) {
    ++activeWindowCount;
}

Win32Window::~Win32Window() {
    // Lowered before tearDown, so that the last object finds a count of zero there and unregisters
    // the class.
    --activeWindowCount;
    tearDown();
}

bool Win32Window::createWindow(const std::wstring& title, int x, int y, int width, int height) {
    // Lets the same object create its window again. The class stays registered, because this
    // object is still counted.
    tearDown();
    registerWindowClass(windowProcedure);

    const HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    // 96 DPI is a scale of 1. At 144 DPI the scale is 1.5, and a 1280 by 720 window at 10, 10
    // becomes 1920 by 1080 at 15, 15.
    const double scale = m_dependencies.monitorDpi(monitor) / 96.0;
    const HWND window = CreateWindowExW(
        0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(x, scale), scaled(y, scale),
        scaled(width, scale), scaled(height, scale), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (window == nullptr) {
        return false;
    }
    applySystemTheme(window);
    // m_windowHandle is already set here, because WM_NCCREATE arrives inside CreateWindowExW. When
    // this returns false the native window still exists, until tearDown or the destructor removes
    // it.
    return onWindowCreated();
}

void Win32Window::present() {
    ShowWindow(m_windowHandle, SW_SHOWNORMAL);
}

void Win32Window::tearDown() {
    // Runs while the native window still exists. DestroyWindow then sends WM_DESTROY, whose
    // handler calls onWindowDestroyed a second time, so an override must tolerate repeated calls.
    onWindowDestroyed();
    if (m_windowHandle != nullptr) {
        DestroyWindow(m_windowHandle);
        m_windowHandle = nullptr;
    }
    if (activeWindowCount == 0) {
        unregisterWindowClass();
    }
}

void Win32Window::attachContent(HWND content) {
    // Remembered so that WM_SIZE can refit the child and WM_ACTIVATE can give it the focus. The
    // window does not destroy this handle itself.
    m_childContent = content;
    SetParent(content, m_windowHandle);
    const RECT client = clientRect();
    MoveWindow(content, client.left, client.top, client.right - client.left, client.bottom - client.top,
               TRUE);
    SetFocus(content);
}

RECT Win32Window::clientRect() const {
    RECT client{};
    GetClientRect(m_windowHandle, &client);
    return client;
}

void Win32Window::applySystemTheme(HWND window) const {
    win32::applySystemTheme(window, m_dependencies.theme);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so that code running from here on does not use or destroy the dying
        // window again.
        m_windowHandle = nullptr;
        onWindowDestroyed();
        if (activeWindowCount == 0) {
            unregisterWindowClass();
        }
        if (m_quitWhenClosed) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_DPICHANGED: {
        // For this message lParam points to the rectangle Windows proposes for the new DPI. Taking
        // it resizes the window, and the resulting WM_SIZE refits the child.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_childContent != nullptr) {
            const RECT client = clientRect();
            MoveWindow(m_childContent, client.left, client.top, client.right - client.left,
                       client.bottom - client.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (m_childContent != nullptr) {
            SetFocus(m_childContent);
        }
        return 0;
    default:
        break;
    }
    // A setting change continues to the default procedure after the theme is applied; a
    // colorization change ends here.
    if (isThemeChangeMessage(message, lParam)) {
        applySystemTheme(window);
        if (message == WM_DWMCOLORIZATIONCOLORCHANGED) {
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Stored at WM_NCCREATE, the first message that carries the creation parameter. Messages
        // that arrive earlier find a null pointer below and get default handling.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->m_windowHandle = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->handleMessage(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace velmora::win32
