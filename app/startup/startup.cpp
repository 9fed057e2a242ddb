#include "startup/startup.h"

#include "platform/async/async.h"
#include "platform/system/error_box.h"
#include "platform/system/tls_trust.h"
#include "services/json_file_store.h"
#include "services/secure_storage_service.h"
#include "services/storage_service.h"
#include "startup/desktop_shell.h"
#include "startup/my_app.h"
#include "utils/app_config.h"
#include "utils/error_handler.h"
#include "utils/file_logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>

#include <exception>

namespace velmora::startup {

namespace {

void logHandledFailure(const QString& message, std::exception_ptr error) {
    const QString text = ErrorHandler::describe(error);
    logger().error(message, text);
    ErrorBox::show(text);
}

StartupSteps realSteps(ModuleHost* host) {
    StartupSteps s;
    s.handOffToRunningInstance = [host]() -> QCoro::Task<bool> {
        co_return co_await handOffToRunningInstance(*host);
    };
    s.initLogger = []() -> QCoro::Task<> { co_await logger().init(); };
    s.initConfig = []() -> QCoro::Task<> { co_await AppConfig::init(); };
    s.initStorage = [host]() -> QCoro::Task<> {
        SecureStorageService::setStore(host->plugins().secureStore);
        co_await StorageService::init();
    };
    s.initMainWindow = [host]() -> QCoro::Task<> {
        co_await initializeMainWindow(
            *host, WindowBoundsStore{&StorageService::getWindowBounds, &StorageService::saveWindowBounds});
    };
    s.initTray = [host]() -> QCoro::Task<> { co_await initializeTray(*host); };
    s.initConsole = [] {};
    s.setupSecureContext = [host] {
        try {
            addTrustedRootCertificate(
                QDir(host->project().assetsPath).filePath(QStringLiteral("certificates/isrgrootx1.pem")));
        } catch (...) {
            logger().fatal(QStringLiteral("Не удалось загрузить корневой сертификат TLS"));
            throw;
        }
    };
    s.installErrorHandlers = [host] {
        host->setFrameworkErrorHandler([](std::exception_ptr error) {
            const QString text = ErrorHandler::describe(error);
            logger().error(QStringLiteral("Qt ошибка: ") + text, text);
            ErrorBox::show(text);
        });
        std::set_terminate([] {
            if (auto error = std::current_exception()) {
                logHandledFailure(QStringLiteral("Платформенная ошибка"), error);
            }
            std::abort();
        });
    };
    s.createRootView = [host] {
        QWidget* parent = host->viewParent();
        auto* layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MyApp(parent));
        host->firstFrameReady();
    };
    s.exitProcess = [host](int code) { host->exit(code); };
    return s;
}

} // namespace

int start(ModuleHost* host) {
    // Failures of work nobody awaits reach the guard's handler.
    async::setUnhandledHandler(&reportUnhandledFailure);
    // A data file already handed to the disk is written out before the process ends.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { JsonFileStore::finishPendingWork(); });
    async::detach(runStartup(realSteps(host)));
    return 0;
}

} // namespace velmora::startup
