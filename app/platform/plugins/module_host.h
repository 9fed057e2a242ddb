#pragma once
// What the program hands the application module at start: the start-up description, the
// registered plug-ins and the window that hosts the module's view.

#include "platform/plugins/plugins.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace velmora {

// The engine's start-up description, built by the program.
struct EngineProject {
    QString assetsPath;  // absolute, beside the program
    QString icuDataPath; // kept for parity with the description; unused on this platform
    QString appModulePath;
    std::string entrypoint;             // empty: the default entry point
    std::vector<std::string> arguments; // UTF-8; an argument that was not valid text is ""
};

class ModuleHost {
public:
    virtual ~ModuleHost() = default;
    virtual const EngineProject& project() const = 0;
    virtual plugins::PluginRegistry& plugins() = 0;
    // The window the module places its root view in (its only child, filling it).
    virtual QWidget* viewParent() = 0;
    // The module has drawn its first frame: the program shows the window once, in its normal state.
    virtual void firstFrameReady() = 0;
    // Receives every failure that escapes an event handler of the toolkit.
    virtual void setFrameworkErrorHandler(std::function<void(std::exception_ptr)> handler) = 0;
    // Ends the event loop; the program then exits with this code.
    virtual void exit(int code) = 0;
};

} // namespace velmora

// The one C entry point of the module. Returns 0 when the start-up was set going.
using VelmoraModuleMain = int(velmora::ModuleHost* host);
#define VELMORA_MODULE_ENTRY "velmora_module_main"
