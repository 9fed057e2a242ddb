#include "startup/desktop_shell.h"

#include "platform/async/async.h"
#include "services/single_instance_handoff.h"
#include "services/tray_service.h"

#include <QDir>

namespace velmora::startup {

QCoro::Task<bool> handOffToRunningInstance(ModuleHost& host) {
    QStringList arguments;
    for (const std::string& argument : host.project().arguments) {
        arguments << QString::fromStdString(argument);
    }
    SingleInstanceHandoff handoff;
    handoff.guard = host.plugins().singleInstance;
    handoff.onHandOver = [] {
        if (TrayService* tray = TrayService::instance()) {
            async::detach(tray->showWindow());
        }
    };
    co_return co_await handoff.run(arguments);
}

QCoro::Task<void> initializeMainWindow(ModuleHost& host, WindowBoundsStore store) {
    auto& plugins = host.plugins();
    WindowManagerHelper::Dependencies deps;
    deps.windowManager = plugins.windowManager;
    deps.displayList = plugins.displayList;
    deps.store = std::move(store);
    co_await WindowManagerHelper::install(std::move(deps)).initializeMainWindow();
}

QCoro::Task<void> initializeTray(ModuleHost& host) {
    auto& plugins = host.plugins();
    TrayService::Dependencies deps;
    deps.windowManager = plugins.windowManager;
    deps.tray = plugins.systemTray;
    deps.iconPath = QDir(host.project().assetsPath).absoluteFilePath(QString::fromLatin1(kTrayIconAsset));
    deps.savePlacement = []() -> QCoro::Task<void> {
        if (WindowManagerHelper* helper = WindowManagerHelper::instance()) {
            co_await helper->savePlacement();
        }
    };
    co_await TrayService::install(std::move(deps)).initialize();
}

} // namespace velmora::startup
