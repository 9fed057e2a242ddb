/*
 * Runs a real native window against a fake engine that writes what it is asked to do into a list
 * of strings, so a test can compare both what happened and in what order. The fixture owns the
 * project settings, the fake and the window, and create() joins them. Tests set up the fake before
 * create(), then send messages, draw a frame or destroy the window, and read the fake's events or
 * ask the system about the native handle. The window works with a raw pointer to the fake, so the
 * fake has to outlive it.
 */
#include "fake_engine.h"
#include "program.h"
#include "view_host_window.h"
#include "window_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace velmora::win32;

namespace {

// Members are destroyed in reverse order, so the window declared last would go before the fake
// even without the destructor's renew(). What renew() adds is emptying the queue: a quit message
// left by one test would end the message loop of a later one.
class ViewHostWindowTest : public ::testing::Test {
protected:
    ViewHostWindowTest() {
        project.assetsPath = L"C:\\Velmora\\data\\assets";
        project.icuDataPath = L"C:\\Velmora\\data\\icudtl.dat";
        project.appModulePath = L"C:\\Velmora\\data\\app.so";
        // The empty argument and the one with non-ASCII bytes make the later equality check notice
        // an argument that is dropped or altered on its way to the engine.
        project.arguments = {"--minimized", "", "\xd0\x9f"};
        project.engineSettings = {0, 0};
    }
    ~ViewHostWindowTest() override { renew(); }

    // A new engine for the next case; the window of the last one goes first.
    void renew() {
        // The old window has to go while its fake still exists, because its shutdown is reported
        // to that fake. Destroying it may also post a quit message, so the queue is emptied after
        // this and not before.
        window.reset();
        takeQuitMessage();
        fake = std::make_unique<FakeEngineLibrary>();
    }

    // On failure the window object stays in place, so a test can still call handle() and look at
    // what is left behind.
    bool create() {
        window = std::make_unique<ViewHostWindow>(
            project, ViewHostWindow::Dependencies{fake.get(), recordingPlugins(), noTheme()});
        return window->createWindow(L"Velmora", 10, 10, 1280, 720);
    }
    HWND handle() const { return window->windowHandle(); }
    bool recorded(const std::string& event) const {
        return std::find(fake->events.begin(), fake->events.end(), event) != fake->events.end();
    }
    // rfind with position 0 can match only at the start of the event. "registrar velmora.tray"
    // matches "registrar", while "register system tray with velmora.tray" does not.
    bool recordedStartingWith(const std::string& prefix) const {
        return std::any_of(fake->events.begin(), fake->events.end(),
                           [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }

    EngineProject project;
    std::unique_ptr<FakeEngineLibrary> fake = std::make_unique<FakeEngineLibrary>();
    std::unique_ptr<ViewHostWindow> window;
};

} // namespace

TEST_F(ViewHostWindowTest, StartsTheEngineAndRegistersThePluginsInOrderEachOnce) {
    ASSERT_TRUE(create());
    // Measured instead of assumed to be 1280x720, since the frame and the monitor's DPI both
    // change the client size.
    const Rect client = clientRectOf(handle());
    const std::vector<std::string> expected{
        "create " + std::to_string(client.width) + "x" + std::to_string(client.height),
        "registrar velmora.file_dialogs",
        "register file dialogs with velmora.file_dialogs",
        "registrar velmora.secure_store",
        "register secure store with velmora.secure_store",
        "registrar velmora.displays",
        "register display list with velmora.displays",
        "registrar velmora.tray",
        "register system tray with velmora.tray",
        "registrar velmora.url_opener",
        "register URL opener with velmora.url_opener",
        "registrar velmora.window",
        "register window manager with velmora.window",
        "registrar velmora.single_instance",
        "register single-instance guard with velmora.single_instance",
        "frame callback set",
        "redraw",
    };
    // Comparing the whole list catches a missing, repeated or moved entry. The frame callback
    // comes before the redraw, so the frame that the redraw brings finds the callback in place.
    EXPECT_EQ(fake->events, expected);
    ASSERT_TRUE(fake->project.has_value());
    EXPECT_EQ(fake->project->appModulePath, project.appModulePath);
    EXPECT_EQ(fake->project->icuDataPath, project.icuDataPath);
    EXPECT_EQ(fake->project->assetsPath, project.assetsPath);
    EXPECT_EQ(fake->project->arguments, project.arguments);
    EXPECT_EQ(fake->project->engineSettings, project.engineSettings);
    EXPECT_EQ(fake->dpiQueries.size(), 1u);
}

TEST_F(ViewHostWindowTest, EngineWithoutAViewRegistersNothingAndNeverShows) {
    struct Case {
        const char* name;
        // A pointer to a flag of the fake, which lets one loop body switch on a different failure
        // for each case.
        bool FakeEngineLibrary::*refusal;
    };
    const Case cases[] = {{"no controller", &FakeEngineLibrary::refuseController},
                          {"no engine", &FakeEngineLibrary::startWithoutEngine},
                          {"no view", &FakeEngineLibrary::startWithoutView}};
    for (const Case& c : cases) {
        // Has to come before the flag is set, because it replaces the fake and with it any flag
        // set earlier.
        renew();
        (*fake).*c.refusal = true;
        EXPECT_FALSE(create()) << c.name;
        EXPECT_FALSE(recordedStartingWith("registrar")) << c.name;
        EXPECT_FALSE(recordedStartingWith("frame callback")) << c.name;
        EXPECT_FALSE(IsWindowVisible(handle())) << c.name;
        // Only the window is dropped here. The fake stays, so it can still tell whether a
        // controller was left alive.
        window.reset();
        EXPECT_FALSE(fake->controllerAlive) << c.name;
    }
}

TEST_F(ViewHostWindowTest, HiddenUntilTheFirstFrameThenShownNormal) {
    ASSERT_TRUE(create());
    EXPECT_FALSE(IsWindowVisible(handle()));
    ASSERT_TRUE(fake->drawFrame());
    EXPECT_TRUE(IsWindowVisible(handle()));
    EXPECT_FALSE(IsIconic(handle()));
    EXPECT_FALSE(IsZoomed(handle()));
}

TEST_F(ViewHostWindowTest, ViewFillsTheClientAreaWithTheFocus) {
    ASSERT_TRUE(create());
    ASSERT_TRUE(fake->drawFrame());
    EXPECT_EQ(GetParent(fake->view), handle());
    EXPECT_EQ(childRect(fake->view), clientRectOf(handle()));
    EXPECT_EQ(GetFocus(), fake->view);
}

TEST_F(ViewHostWindowTest, MessageTheEngineHandlesNeverReachesTheWindow) {
    for (const bool handled : {true, false}) {
        renew();
        if (handled) {
            fake->handledMessages = {WM_CLOSE};
        }
        ASSERT_TRUE(create());
        // Copied before the close, as the check below needs the old handle value even when the
        // window behind it is gone.
        const HWND native = handle();
        SendMessageW(native, WM_CLOSE, 0, 0);
        // Unhandled, the close button destroys the window.
        EXPECT_EQ(IsWindow(native) != 0, handled) << handled;
        window.reset();
    }
}

TEST_F(ViewHostWindowTest, EngineAnswersTheMessagesItHandles) {
    fake->handledMessages = {WM_USER + 7};
    // Default processing answers 0 to an unknown message, so 42 can only have come from the
    // engine.
    fake->handledResult = 42;
    ASSERT_TRUE(create());
    EXPECT_EQ(SendMessageW(handle(), WM_USER + 7, 0, 0), 42);
}

TEST_F(ViewHostWindowTest, FontChangeReloadsTheFontsUnlessTheEngineKeptIt) {
    for (const bool handled : {false, true}) {
        renew();
        fake->tracedMessages = {WM_FONTCHANGE};
        if (handled) {
            fake->handledMessages = {WM_FONTCHANGE};
        }
        ASSERT_TRUE(create());
        // Drops the entries written during creation, leaving only what the font message causes.
        fake->events.clear();
        SendMessageW(handle(), WM_FONTCHANGE, 0, 0);
        // The number in "offer 29" is the message in decimal: WM_FONTCHANGE is 0x1D, which is 29.
        // The engine gets the message first in both cases, and the reload follows only when it
        // declines.
        const std::vector<std::string> expected = handled
                                                      ? std::vector<std::string>{"offer 29"}
                                                      : std::vector<std::string>{"offer 29", "reload fonts"};
        EXPECT_EQ(fake->events, expected) << handled;
        window.reset();
    }
}

TEST_F(ViewHostWindowTest, DestroyingTheWindowShutsTheEngineDownBeforeTheQuitMessage) {
    fake->tracedMessages = {WM_DESTROY};
    ASSERT_TRUE(create());
    window->setQuitWhenClosed(true);
    fake->events.clear();
    // WM_DESTROY, number 2, is sent inside this call, so the events are complete when it returns
    // and no message loop is needed.
    DestroyWindow(handle());
    const std::vector<std::string> expected{"offer 2", "controller destroyed"};
    EXPECT_EQ(fake->events, expected);
    EXPECT_FALSE(fake->controllerAlive);
    EXPECT_EQ(takeQuitMessage(), 0);
}

TEST_F(ViewHostWindowTest, DestroyingTheObjectShutsTheEngineDown) {
    ASSERT_TRUE(create());
    const HWND native = handle();
    window.reset();
    EXPECT_TRUE(recorded("controller destroyed"));
    EXPECT_FALSE(IsWindow(native));
}

TEST_F(ViewHostWindowTest, ModuleEndsTheRunWithItsExitCode) {
    ASSERT_TRUE(create());
    // A closed window would end the loop with 0 and the timer with 99, so a result of 1 shows that
    // the requested code itself got through.
    window->setQuitWhenClosed(true);
    // A start-up that failed: the module has shown its notice and asks to end with 1.
    fake->exitRequest(1);
    // Ends the loop with another code should the request not reach it.
    const UINT_PTR timer =
        SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
    EXPECT_EQ(runMessageLoop(), 1);
    // Without this the timer could still fire during a later test and put its 99 into that test's
    // queue.
    KillTimer(nullptr, timer);
    EXPECT_FALSE(IsWindowVisible(handle()));
}
