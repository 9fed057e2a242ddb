#include "startup/desktop_shell.h"

#include "platform/async/async.h"
#include "services/desktop/single_instance_handoff.h"

#include <QDir>

#include <chrono>

namespace velmora::startup {

QCoro::Task<bool> handOffToRunningInstance(AppServices& services) {
    QStringList arguments;
    for (const std::string& argument : services.host.project().arguments) {
        arguments << QString::fromStdString(argument);
    }
    SingleInstanceHandoff handoff;
    handoff.guard = services.host.plugins().singleInstance;
    handoff.onHandOver = [&services] {
        if (services.tray) {
            async::detach(services.tray->showWindow());
        }
    };
    handoff.onUnavailable = [&services](const QString& why) {
        // The log opens only after this step: the entry waits for it, the error stream has it now.
        qWarning("%s", qPrintable(QStringLiteral("single instance unavailable: ") + why));
        services.singleInstanceUnavailable = why;
    };
    co_return co_await handoff.run(arguments);
}

QCoro::Task<void> initializeMainWindow(AppServices& services) {
    auto& plugins = services.host.plugins();
    StorageService& storage = services.storage;
    WindowManagerHelper::Dependencies deps;
    deps.windowManager = plugins.windowManager;
    deps.displayList = plugins.displayList;
    deps.store.load = [&storage] { return storage.getWindowBounds(); };
    deps.store.save = [&storage](QString bounds) { return storage.saveWindowBounds(std::move(bounds)); };
    deps.logger = &services.logger;
    // Lives for the whole run, like the window it serves.
    services.window = std::make_unique<WindowManagerHelper>(std::move(deps));
    co_await services.window->initializeMainWindow();
}

QCoro::Task<void> initializeTray(AppServices& services) {
    auto& plugins = services.host.plugins();
    TrayService::Dependencies deps;
    deps.windowManager = plugins.windowManager;
    deps.tray = plugins.systemTray;
    deps.logger = &services.logger;
    deps.iconPath =
        QDir(services.host.project().assetsPath).absoluteFilePath(QString::fromLatin1(kTrayIconAsset));
    deps.savePlacement = [&services]() -> QCoro::Task<void> {
        if (services.window) {
            co_await services.window->savePlacement();
        }
    };
    // Lives for the whole run: the window's close notice reaches it until the end.
    services.tray = std::make_unique<TrayService>(std::move(deps));
    co_await services.tray->initialize();
}

QCoro::Task<void> quitProgram(AppServices& services) {
    ModuleHost* const host = &services.host;
    // The last resort: the event loop still runs when a step of the quit never answers.
    services.quitDeadline = services.timers->start(std::chrono::seconds(5), [host] { host->exit(0); });
    if (services.tray) {
        co_await services.tray->quit();
    } else {
        host->exit(0);
    }
}

} // namespace velmora::startup
