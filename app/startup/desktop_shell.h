#pragma once
// The start-up steps that make the program a desktop resident: one instance per user, the main
// window's placement, and the tray.

#include "startup/app_services.h"

namespace velmora::startup {

// True when another instance runs: the arguments were handed to it and this process is ending
// with code 0 (nothing else may start then). A guard that cannot work here leaves the program
// running without hand-overs (AppServices::singleInstanceUnavailable says why); one that fails
// otherwise throws. A later hand-over shows the window once the tray is up.
QCoro::Task<bool> handOffToRunningInstance(AppServices& services);

// The window's placement restored (awaited); the window is shown once ready, in the background.
QCoro::Task<void> initializeMainWindow(AppServices& services);

// Close-to-tray, the tray icon and its menu.
QCoro::Task<void> initializeTray(AppServices& services);

// Ends the program the way the tray's "Выйти" does: the placement saved, the icon removed, the
// window destroyed, which ends the event loop with code 0 (the data files still being written are
// written out then). Should any of it hang, the process ends with code 0 after a few seconds.
QCoro::Task<void> quitProgram(AppServices& services);

} // namespace velmora::startup
