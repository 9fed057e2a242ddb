#pragma once
// The module's start-up: each step awaited in a fixed order inside a guard that catches every
// failure nothing else catches.

#include "platform/plugins/module_host.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

class QWidget;

namespace velmora {
class FileLogger;
}

namespace velmora::startup {

// Sets the start-up going on the event loop; returns 0 when it was started.
int start(ModuleHost* host);

// The steps, replaceable so that tests can record their order and make them fail.
struct StartupSteps {
    std::function<QCoro::Task<bool>()> handOffToRunningInstance; // true: another instance took over
    std::function<QCoro::Task<>()> initLogger;
    std::function<QCoro::Task<>()> initConfig;
    std::function<QCoro::Task<>()> initStorage;
    std::function<QCoro::Task<>()> initMainWindow;
    std::function<QCoro::Task<>()> initTray;
    std::function<void()> initConsole;
    std::function<void()> setupSecureContext;
    std::function<void()> installErrorHandlers;
    std::function<void()> createRootView;
    std::function<void(int code)> exitProcess;
    // Where the failures of the start-up are written (entries reach the file once initLogger ran).
    FileLogger* logger = nullptr;
};

// Runs the steps. A failure in them is reported by the guard's handler and ends the process
// with exit code 1, so no invisible process keeps the single-instance guard.
QCoro::Task<> runStartup(StartupSteps steps);

// The guard's handler: the FATAL entry "Необработанная ошибка" and the error box.
void reportUnhandledFailure(FileLogger& logger, std::exception_ptr error);

} // namespace velmora::startup
