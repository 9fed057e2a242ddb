/*
 * Ties the engine's lifetime to the native window. When the base class reports a created window,
 * the view controller is built at the client area's size, the plug-ins are registered, the view is
 * attached and the first frame is set to show the window. From then on each message goes to the
 * engine before the base class. The controller is released when the window is destroyed, or at the
 * latest in the destructor.
 */
#include "view_host_window.h"

#include <utility>

namespace velmora::win32 {

namespace {

// Pairs a plug-in's name with the NativePlugins field that holds its function, so that one loop
// can register them in table order.
struct PluginSlot {
    const char* name;
    PluginRegistration NativePlugins::*registration;
};

// The names are the ones the application module looks its plug-ins up by.
constexpr PluginSlot kPluginOrder[] = {
    {"velmora.file_dialogs", &NativePlugins::fileDialogs},
    {"velmora.secure_store", &NativePlugins::secureStore},
    {"velmora.displays", &NativePlugins::displayList},
    {"velmora.tray", &NativePlugins::systemTray},
    {"velmora.url_opener", &NativePlugins::urlOpener},
    {"velmora.window", &NativePlugins::windowManager},
    {"velmora.single_instance", &NativePlugins::singleInstanceGuard},
};

// The lambda keeps the bare library pointer, so the library must outlive the window.
Win32Window::Dependencies windowDependencies(const ViewHostWindow::Dependencies& dependencies) {
    EngineLibrary* library = dependencies.engineLibrary;
    return {[library](HMONITOR monitor) { return library->monitorDpi(monitor); }, dependencies.theme};
}

} // namespace

// Each function in plugins must be set, because the loop calls it without a null check.
void registerNativePlugins(Engine& engine, const NativePlugins& plugins) {
    for (const PluginSlot& slot : kPluginOrder) {
        (plugins.*slot.registration)(engine.registrarForPlugin(slot.name));
    }
}

ViewHostWindow::ViewHostWindow(const EngineProject& project, Dependencies dependencies)
    : Win32Window(windowDependencies(dependencies)), m_project(project),
      m_engineLibrary(dependencies.engineLibrary), m_plugins(dependencies.plugins) {}

ViewHostWindow::~ViewHostWindow() {
    // Has to happen here: once the base destructor runs, its call to onWindowDestroyed no longer
    // reaches this class's override.
    std::exchange(m_viewController, nullptr).reset();
}

bool ViewHostWindow::onWindowCreated() {
    if (!Win32Window::onWindowCreated()) {
        return false;
    }
    const RECT client = clientRect();
    // An earlier controller is shut down completely before a new one is created, so two engines
    // never run for one window.
    std::exchange(m_viewController, nullptr).reset();
    // PostQuitMessage posts to the calling thread's queue, so an exit request ends the message
    // loop only when it is made on the window thread.
    m_viewController = m_engineLibrary->createViewController(m_project, client.right - client.left,
                                                             client.bottom - client.top,
                                                             [](int exitCode) { PostQuitMessage(exitCode); });
    // On failure the controller stays in its field until the window is torn down, which is why
    // handleMessage checks engine() again.
    if (m_viewController == nullptr || m_viewController->engine() == nullptr ||
        m_viewController->viewWindow() == nullptr) {
        return false;
    }
    Engine& engine = *m_viewController->engine();
    registerNativePlugins(engine, m_plugins);
    attachContent(m_viewController->viewWindow());
    // The callback holds a bare pointer to this window, so the engine must be gone before the
    // window object is.
    engine.setNextFrameCallback([](void* window) { static_cast<ViewHostWindow*>(window)->present(); }, this);
    // The engine may have drawn its first frame before the callback was set; without another frame
    // the window would stay hidden.
    m_viewController->forceRedraw();
    return true;
}

void ViewHostWindow::onWindowDestroyed() {
    // The field is cleared first: messages sent while the engine shuts down are no longer offered.
    std::exchange(m_viewController, nullptr).reset();
    Win32Window::onWindowDestroyed();
}

LRESULT ViewHostWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_viewController != nullptr) {
        LRESULT result = 0;
        // A message the engine handles stops here, and the base class's sizing, focus and theme
        // code does not see it.
        if (m_viewController->offerTopLevelMessage(window, message, wParam, lParam, &result)) {
            return result;
        }
        // The font reload does not consume the message; it still goes on to the base class.
        if (message == WM_FONTCHANGE) {
            if (Engine* engine = m_viewController->engine()) {
                engine->reloadSystemFonts();
            }
        }
    }
    return Win32Window::handleMessage(window, message, wParam, lParam);
}

} // namespace velmora::win32
