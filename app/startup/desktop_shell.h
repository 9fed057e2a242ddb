#pragma once
// The start-up steps that make the program a desktop resident: one instance per user, the main
// window's placement, and the tray.

#include "platform/plugins/module_host.h"
#include "utils/window_manager_helper.h"

namespace velmora::startup {

// True when another instance runs: the arguments were handed to it and this process is ending
// with code 0 (nothing else may start then). A failing guard throws.
QCoro::Task<bool> handOffToRunningInstance(ModuleHost& host);

// The window's placement restored (awaited); the window is shown once ready, in the background.
QCoro::Task<void> initializeMainWindow(ModuleHost& host, WindowBoundsStore store);

// Close-to-tray, the tray icon and its menu.
QCoro::Task<void> initializeTray(ModuleHost& host);

} // namespace velmora::startup
