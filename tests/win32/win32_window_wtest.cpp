/*
 * Checks the plain window on real native windows: placement and DPI, showing, the lifetime of its
 * window class, the quit message, hosted child content and the title bar theme. The DPI query and
 * the theme calls are passed in as functions, so a test chooses what the system seems to answer
 * and reads back what the window asked for. Messages are sent, not posted, so their effect can be
 * checked on the next line without a message loop. The probe and the recorder are captured by
 * reference or pointer and are therefore declared before the window that uses them.
 */
#include "win32_window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velmora::win32;

namespace {

// Answers the window's DPI question with a chosen number and keeps the monitors it was asked
// about, in order.
struct DpiProbe {
    UINT dpi = 96;
    std::vector<HMONITOR> monitors;
};

// The returned function refers to the probe instead of copying it, so the probe must live as long
// as a window may call it.
Win32Window::Dependencies dependencies(DpiProbe& probe, ThemeApi theme = noTheme()) {
    return {[&probe](HMONITOR monitor) {
                probe.monitors.push_back(monitor);
                return probe.dpi;
            },
            std::move(theme)};
}

// The lookup fails for a class this module has not registered, which makes it a direct test of
// registration without creating a window.
bool classRegistered() {
    WNDCLASSW windowClass{};
    return GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::kWindowClassName, &windowClass) != 0;
}

} // namespace

TEST(Win32Window, ScalesTheRectangleByTheDpiOfTheMonitorAtTheOrigin) {
    struct Case {
        UINT dpi;
        Rect expected;
    };
    // Each value is scaled by dpi / 96. At 120 the factor is 1.25: 1280 becomes 1600, 720 becomes
    // 900, and 10 gives 12.5, which comes out as 12. At 144 the factor is 1.5, so 10 becomes 15.
    const Case cases[] = {{96, {10, 10, 1280, 720}}, {120, {12, 12, 1600, 900}}, {144, {15, 15, 1920, 1080}}};
    for (const Case& c : cases) {
        DpiProbe probe{c.dpi, {}};
        Win32Window window(dependencies(probe));
        ASSERT_TRUE(window.createWindow(L"Velmora", 10, 10, 1280, 720)) << c.dpi;
        EXPECT_EQ(windowRect(window.windowHandle()), c.expected) << c.dpi;
        // One entry means the DPI is asked for once per creation, and for the monitor at the
        // unscaled origin.
        const std::vector<HMONITOR> expectedMonitors{
            MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST)};
        EXPECT_EQ(probe.monitors, expectedMonitors) << c.dpi;
    }
}

TEST(Win32Window, StaysHiddenUntilPresentedThenShowsNormal) {
    DpiProbe probe;
    Win32Window window(dependencies(probe));
    ASSERT_TRUE(window.createWindow(L"Velmora", 10, 10, 400, 300));
    EXPECT_FALSE(IsWindowVisible(window.windowHandle()));
    window.present();
    EXPECT_TRUE(IsWindowVisible(window.windowHandle()));
    EXPECT_FALSE(IsIconic(window.windowHandle()));
    EXPECT_FALSE(IsZoomed(window.windowHandle()));
}

TEST(Win32Window, ClassStaysRegisteredWhileAWindowObjectLives) {
    DpiProbe probe;
    auto first = std::make_unique<Win32Window>(dependencies(probe));
    auto second = std::make_unique<Win32Window>(dependencies(probe));
    ASSERT_TRUE(first->createWindow(L"one", 10, 10, 200, 100));
    ASSERT_TRUE(second->createWindow(L"two", 20, 20, 200, 100));
    EXPECT_TRUE(classRegistered());

    // This ends the native window only. The object lives on with a null handle and still keeps the
    // class registered.
    DestroyWindow(first->windowHandle());
    EXPECT_EQ(first->windowHandle(), nullptr);
    EXPECT_TRUE(classRegistered());
    first.reset();
    EXPECT_TRUE(classRegistered());
    EXPECT_TRUE(IsWindow(second->windowHandle()));

    // The last object is gone, so the class goes too. Windows refuses to unregister a class while
    // one of its windows exists, so the native window has to be destroyed first.
    second.reset();
    EXPECT_FALSE(classRegistered());

    // Registered again by the next window.
    Win32Window third(dependencies(probe));
    EXPECT_TRUE(third.createWindow(L"three", 10, 10, 200, 100));
    EXPECT_TRUE(classRegistered());
}

TEST(Win32Window, DestroyingPostsTheQuitMessageOnlyWhenAsked) {
    for (const bool quitWhenClosed : {false, true}) {
        DpiProbe probe;
        Win32Window window(dependencies(probe));
        ASSERT_TRUE(window.createWindow(L"Velmora", 10, 10, 200, 100));
        window.setQuitWhenClosed(quitWhenClosed);
        DestroyWindow(window.windowHandle());
        // An empty result means no quit message at all, which differs from a quit message with
        // code 0. Taking the message also leaves the queue empty for the next pass.
        EXPECT_EQ(takeQuitMessage(), quitWhenClosed ? std::optional<int>(0) : std::nullopt) << quitWhenClosed;
    }
}

TEST(Win32Window, ChildContentFillsTheClientAreaAndHoldsTheFocus) {
    DpiProbe probe;
    Win32Window window(dependencies(probe));
    ASSERT_TRUE(window.createWindow(L"Velmora", 10, 10, 640, 480));
    window.present();
    // Starts under the desktop at 10x10, so both the parent and the size checked below must come
    // from attachContent.
    const HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                       GetDesktopWindow(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(child, nullptr);

    window.attachContent(child);
    EXPECT_EQ(GetParent(child), window.windowHandle());
    EXPECT_EQ(childRect(child), clientRectOf(window.windowHandle()));
    EXPECT_EQ(GetFocus(), child);

    // A resize moves the child along.
    SetWindowPos(window.windowHandle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(childRect(child), clientRectOf(window.windowHandle()));

    // Activation gives the focus back to the child.
    SetFocus(window.windowHandle());
    ASSERT_EQ(GetFocus(), window.windowHandle());
    SendMessageW(window.windowHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), child);
}

TEST(Win32Window, DpiChangeMovesTheWindowToTheSuggestedRectangle) {
    DpiProbe probe;
    Win32Window window(dependencies(probe));
    ASSERT_TRUE(window.createWindow(L"Velmora", 10, 10, 1280, 720));
    // A RECT holds edges, not sizes, hence the sums. The size is 1280x720 at 120 DPI, a factor of
    // 1.25, and the position differs from the old one so that a resize alone would not pass.
    RECT suggested{100, 120, 100 + 1600, 120 + 900};
    EXPECT_EQ(SendMessageW(window.windowHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                           reinterpret_cast<LPARAM>(&suggested)),
              0);
    EXPECT_EQ(windowRect(window.windowHandle()), (Rect{100, 120, 1600, 900}));
}

TEST(Win32Window, TitleBarFollowsTheAppModeValue) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        std::vector<ThemeRecorder::AttributeCall> expected; // window filled in below
    };
    const DWORD zero = 0, one = 1;
    // Copies the raw bytes of a value, so that numbers and text fit the same case table.
    const auto bytes = [](const void* data, std::size_t size) {
        const auto* begin = static_cast<const BYTE*>(data);
        return std::vector<BYTE>(begin, begin + size);
    };
    const unsigned long long zero64 = 0;
    const wchar_t zeroText[] = L"0";
    // Only a 32-bit number counts: 0 turns attribute 20 on and 1 turns it off. The binary case
    // holds the same four bytes as the first one, so it fails unless the type is checked as well
    // as the size. REG_NONE marks the case where no value is written.
    const Case cases[] = {
        {"dark apps", REG_DWORD, bytes(&zero, 4), {{nullptr, 20, TRUE, 4}}},
        {"light apps", REG_DWORD, bytes(&one, 4), {{nullptr, 20, FALSE, 4}}},
        {"absent", REG_NONE, {}, {}},
        {"text", REG_SZ, bytes(zeroText, sizeof(zeroText)), {}},
        {"64-bit number", REG_QWORD, bytes(&zero64, 8), {}},
        {"four bytes of binary", REG_BINARY, bytes(&zero, 4), {}},
    };
    for (const Case& c : cases) {
        // A new recorder empties the scratch key, so the "absent" case does not see the value
        // written for the case before it.
        ThemeRecorder theme;
        if (c.type != REG_NONE) {
            theme.setValue(c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
        }
        DpiProbe probe;
        Win32Window window(dependencies(probe, theme.api()));
        ASSERT_TRUE(window.createWindow(L"Velmora", 10, 10, 200, 100)) << c.name;
        // The handle exists only after creation and the cases are const, so it is filled into a
        // copy.
        auto expected = c.expected;
        for (auto& call : expected) {
            call.window = window.windowHandle();
        }
        EXPECT_EQ(theme.calls, expected) << c.name;
    }
}

TEST(Win32Window, TitleBarFallsBackToTheOlderAttributeWhereTheNewOneIsRefused) {
    ThemeRecorder theme;
    const DWORD zero = 0;
    theme.setValue(REG_DWORD, &zero, 4);
    // The refused call is still recorded, so the list shows both attempts: 20 first, then 19 with
    // the same value and size.
    theme.refusedAttributes[20] = E_INVALIDARG;
    DpiProbe probe;
    Win32Window window(dependencies(probe, theme.api()));
    ASSERT_TRUE(window.createWindow(L"Velmora", 10, 10, 200, 100));
    const std::vector<ThemeRecorder::AttributeCall> expected{{window.windowHandle(), 20, TRUE, 4},
                                                             {window.windowHandle(), 19, TRUE, 4}};
    EXPECT_EQ(theme.calls, expected);
}

TEST(Win32Window, TitleBarIsReappliedWhenTheAppModeMayHaveChanged) {
    ThemeRecorder theme;
    const DWORD one = 1;
    const DWORD zero = 0;
    theme.setValue(REG_DWORD, &one, 4);
    DpiProbe probe;
    Win32Window window(dependencies(probe, theme.api()));
    ASSERT_TRUE(window.createWindow(L"Velmora", 10, 10, 200, 100));
    ASSERT_EQ(theme.calls.size(), 1u);
    // Changing the value sends no message by itself. The window was created with 1, so a later
    // call with TRUE proves that the value was read again.
    theme.setValue(REG_DWORD, &zero, 4);

    struct Case {
        const char* name;
        UINT message;
        const wchar_t* area;
        bool reapplied;
    };
    // WM_SETTINGCHANGE carries the name of the changed area as text in lParam, and that pointer
    // may be null. The second case expects a call although the value is the same as in the first,
    // so the attribute is set again even when nothing changed.
    const Case cases[] = {
        {"switch between light and dark apps", WM_SETTINGCHANGE, L"ImmersiveColorSet", true},
        {"accent colour", WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, true},
        {"another setting", WM_SETTINGCHANGE, L"intl", false},
        {"a setting without a name", WM_SETTINGCHANGE, nullptr, false},
        {"font change", WM_FONTCHANGE, nullptr, false},
    };
    for (const Case& c : cases) {
        theme.calls.clear();
        SendMessageW(window.windowHandle(), c.message, 0, reinterpret_cast<LPARAM>(c.area));
        const std::vector<ThemeRecorder::AttributeCall> expected =
            c.reapplied ? std::vector<ThemeRecorder::AttributeCall>{{window.windowHandle(), 20, TRUE, 4}}
                        : std::vector<ThemeRecorder::AttributeCall>{};
        EXPECT_EQ(theme.calls, expected) << c.name;
    }
}
