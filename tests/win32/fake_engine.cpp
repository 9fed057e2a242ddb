/*
 * Stands in for the engine using real Windows windows, so a runner can be tested with its true
 * message loop. The library object holds the switches, the event log and the pending frame
 * callback; the controller and engine it hands out keep a reference to it and write into it, so it
 * must outlive them. Frames and the closing of the main window are posted to the view as private
 * messages and therefore happen when the loop dispatches them. The view's window procedure leads
 * back to the library through the window's user data.
 */
#include "fake_engine.h"

#include <memory>
#include <utility>

namespace velmora::win32 {

namespace {

constexpr const wchar_t* kViewClassName = L"VelmoraFakeView";
constexpr UINT kDrawFrameMessage = WM_APP + 1;
constexpr UINT kCloseMainWindowMessage = WM_APP + 2;

// The user data is null for the parking window, and for the view until its constructor has set it;
// a draw message then falls through to the default procedure.
LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* library = reinterpret_cast<FakeEngineLibrary*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (library != nullptr && message == kDrawFrameMessage) {
        library->drawFrame();
        return 0;
    }
    if (message == kCloseMainWindowMessage) {
        // The root is looked up when the message arrives, so it is whichever top-level window
        // holds the view by then.
        DestroyWindow(GetAncestor(window, GA_ROOT));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerViewClass() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = viewProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kViewClassName;
    RegisterClassW(&windowClass); // fails harmlessly when already registered
}

// Looks for the quit message without removing it, so the message loop can still receive it.
bool quitPending() {
    MSG message{};
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
}

} // namespace

class FakeEngine : public Engine {
public:
    explicit FakeEngine(FakeEngineLibrary& library) : m_library(library) {}

    PluginRegistrar* registrarForPlugin(const char* pluginName) override {
        m_library.record(std::string("registrar ") + pluginName);
        auto registrar = std::make_unique<PluginRegistrar>();
        registrar->owner = &m_library;
        registrar->name = pluginName;
        // The vector holds pointers to the registrars, so the address returned here stays valid
        // when later plug-ins make it grow.
        return m_library.m_registrars.emplace_back(std::move(registrar)).get();
    }
    // There is room for one callback: a second call before the next frame replaces the first.
    void setNextFrameCallback(void (*callback)(void*), void* data) override {
        m_library.record("frame callback set");
        m_library.m_frameCallback = callback;
        m_library.m_frameData = data;
    }
    void reloadSystemFonts() override { m_library.record("reload fonts"); }

private:
    FakeEngineLibrary& m_library;
};

class FakeViewController : public ViewController {
public:
    FakeViewController(FakeEngineLibrary& library, int width, int height)
        : m_library(library), m_engine(library) {
        registerViewClass();
        // The view is born in a hidden window of the engine's own until the runner takes it over.
        m_parking = CreateWindowExW(0, kViewClassName, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        if (!library.startWithoutView) {
            m_view = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                     m_parking, nullptr, GetModuleHandleW(nullptr), nullptr);
            // Set only after creation, so the messages sent while the window is being created do
            // not reach the library.
            SetWindowLongPtrW(m_view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&library));
        }
        library.view = m_view;
        library.controllerAlive = true;
    }
    // The event is recorded first, so its text tells whether the quit message was already waiting
    // when destruction began. Clearing the callback makes a later drawFrame return false.
    ~FakeViewController() override {
        m_library.record(quitPending() ? "controller destroyed after the quit message"
                                       : "controller destroyed");
        m_library.controllerAlive = false;
        m_library.m_frameCallback = nullptr;
        // Destroying a parent destroys its children too, so the view may be gone already if its
        // top-level window was closed first.
        if (m_view != nullptr && IsWindow(m_view)) {
            DestroyWindow(m_view);
        }
        DestroyWindow(m_parking);
    }

    Engine* engine() override { return m_library.startWithoutEngine ? nullptr : &m_engine; }
    HWND viewWindow() override { return m_view; }
    void forceRedraw() override {
        m_library.record("redraw");
        // Posted, so the frame callback does not run inside the caller's redraw request.
        if (m_library.drawOnRedraw) {
            PostMessageW(m_view, kDrawFrameMessage, 0, 0);
        }
    }
    bool offerTopLevelMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT* result) override {
        // Traced before the decision below, so a message appears in the log whether or not the
        // engine keeps it.
        if (m_library.tracedMessages.count(message) != 0) {
            m_library.record("offer " + std::to_string(message));
        }
        if (m_library.handledMessages.count(message) == 0) {
            return false;
        }
        *result = m_library.handledResult;
        return true;
    }

private:
    FakeEngineLibrary& m_library;
    FakeEngine m_engine;
    HWND m_parking = nullptr;
    HWND m_view = nullptr;
};

FakeEngineLibrary::FakeEngineLibrary() = default;
FakeEngineLibrary::~FakeEngineLibrary() = default;

// The listener runs before the event is stored, so it does not yet find it in the events list.
void FakeEngineLibrary::record(std::string event) {
    if (onEvent) {
        onEvent(event);
    }
    events.push_back(std::move(event));
}

bool FakeEngineLibrary::drawFrame() {
    if (m_frameCallback == nullptr) {
        return false;
    }
    record("frame");
    // Both fields are emptied before the callback runs, so a callback that asks for another frame
    // keeps its new registration.
    auto* callback = std::exchange(m_frameCallback, nullptr);
    callback(std::exchange(m_frameData, nullptr));
    if (afterFrame) {
        afterFrame();
    }
    return true;
}

void FakeEngineLibrary::closeMainWindowLater() const {
    PostMessageW(view, kCloseMainWindowMessage, 0, 0);
}

std::unique_ptr<ViewController> FakeEngineLibrary::createViewController(const EngineProject& startup,
                                                                        int width, int height,
                                                                        ExitRequest exit) {
    // The event, the project and the exit request are stored before the refusal, so a test can
    // inspect them even when no controller is made.
    record("create " + std::to_string(width) + "x" + std::to_string(height));
    project = startup;
    exitRequest = std::move(exit);
    if (refuseController) {
        return nullptr;
    }
    return std::make_unique<FakeViewController>(*this, width, height);
}

UINT FakeEngineLibrary::monitorDpi(HMONITOR monitor) {
    dpiQueries.push_back(monitor);
    return dpi;
}

namespace {

// The plug-in name is a template argument, which gives each plug-in a plain function pointer with
// its name built in. A string literal cannot be such an argument, hence the named arrays below.
template <const char* Plugin> void recordRegistration(PluginRegistrar* registrar) {
    registrar->owner->record(std::string("register ") + Plugin + " with " + registrar->name);
}

constexpr char kFileDialogs[] = "file dialogs";
constexpr char kSecureStore[] = "secure store";
constexpr char kDisplayList[] = "display list";
constexpr char kSystemTray[] = "system tray";
constexpr char kUrlOpener[] = "URL opener";
constexpr char kWindowManager[] = "window manager";
constexpr char kSingleInstanceGuard[] = "single-instance guard";

} // namespace

NativePlugins recordingPlugins() {
    // The entries are matched to the members of the structure by position, so their order must
    // follow its declaration.
    return {&recordRegistration<kFileDialogs>,        &recordRegistration<kSecureStore>,
            &recordRegistration<kDisplayList>,        &recordRegistration<kSystemTray>,
            &recordRegistration<kUrlOpener>,          &recordRegistration<kWindowManager>,
            &recordRegistration<kSingleInstanceGuard>};
}

} // namespace velmora::win32
