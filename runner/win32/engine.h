#pragma once
// What the Windows runner needs from the engine library that runs the application module: a view
// controller of a given size, plug-in registrars by name, a next-frame callback, a first look at
// every message of the main window and a font reload. The runner holds these only through this
// interface, so that it runs against any engine, a test's fake included.

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::win32 {

// The engine's start-up description.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appModulePath;
    std::string entrypoint;             // empty: the module's default entry point
    std::vector<std::string> arguments; // UTF-8; an argument that was not valid text is ""
    std::array<std::int32_t, 2> engineSettings{0, 0};
};

// The engine's handle for one plug-in; the runner never looks inside.
class PluginRegistrar;
using PluginRegistration = void (*)(PluginRegistrar* registrar);

// One registration function per native plug-in library.
struct NativePlugins {
    PluginRegistration fileDialogs = nullptr;
    PluginRegistration secureStore = nullptr;
    PluginRegistration displayList = nullptr;
    PluginRegistration systemTray = nullptr;
    PluginRegistration urlOpener = nullptr;
    PluginRegistration windowManager = nullptr;
    PluginRegistration singleInstanceGuard = nullptr;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual PluginRegistrar* registrarForPlugin(const char* pluginName) = 0;
    // The callback runs once, when the engine has drawn its next frame.
    virtual void setNextFrameCallback(void (*callback)(void* data), void* data) = 0;
    virtual void reloadSystemFonts() = 0;
};

// Owns the engine and its view; destroying it shuts both down.
class ViewController {
public:
    virtual ~ViewController() = default;
    virtual Engine* engine() = 0;  // null when the engine could not start
    virtual HWND viewWindow() = 0; // the view's native window; null when there is no view
    virtual void forceRedraw() = 0;
    // True when the engine handled the message; its result is then in *result.
    virtual bool offerTopLevelMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT* result) = 0;
};

// Lets the application module end the run with an exit code, for a start-up that failed or a
// second instance that handed its arguments over.
using ExitRequest = std::function<void(int exitCode)>;

class EngineLibrary {
public:
    virtual ~EngineLibrary() = default;
    // Starts an engine that runs the module's entry point with the project's arguments, with a
    // view of the given size in physical pixels. Null when the library cannot create it.
    virtual std::unique_ptr<ViewController> createViewController(const EngineProject& project, int width,
                                                                 int height, ExitRequest exitRequest) = 0;
    // Makes the engine's own output follow the process's standard streams again.
    virtual void resyncOutputStreams() = 0;
    virtual UINT monitorDpi(HMONITOR monitor) = 0;
};

// The engine library and the plug-in libraries the program is linked with.
EngineLibrary& linkedEngineLibrary();
const NativePlugins& linkedNativePlugins();

} // namespace velmora::win32
