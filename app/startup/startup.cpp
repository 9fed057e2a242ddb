#include "startup/startup.h"

#include "platform/async/async.h"
#include "platform/errors/user_text_error.h"
#include "platform/system/error_box.h"
#include "platform/system/tls_trust.h"
#include "screens/splash_screen.h"
#include "startup/app_services.h"
#include "startup/desktop_shell.h"
#include "startup/qt_translations.h"
#include "startup/quit_signals.h"
#include "startup/routes.h"

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>

#include <exception>

namespace velmora::startup {

namespace {

void logHandledFailure(FileLogger& logger, const QString& message, std::exception_ptr error) {
    const QString text = failureDetail(error);
    logger.error(message, text);
    ErrorBox::show(text);
}

StartupSteps realSteps(AppServices& services) {
    ModuleHost* host = &services.host;
    StartupSteps s;
    s.logger = &services.logger;
    s.handOffToRunningInstance = [&services]() -> QCoro::Task<bool> {
        const bool handedOff = co_await handOffToRunningInstance(services);
        if (!handedOff) {
            // This process shows the window. What its first picture needs and the steps do not
            // starts here, not sooner: a process that hands over ends at once, and must not end
            // with the TLS library half loaded. The library loads beside the steps; the splash's
            // fonts load now, while the session bus that the tray step needs is still connecting.
            TlsTrust::prepare();
            SplashScreen::loadFonts();
        }
        co_return handedOff;
    };
    s.initLogger = [&services]() -> QCoro::Task<> {
        co_await services.logger.init();
        if (services.singleInstanceUnavailable) {
            services.logger.error(QStringLiteral("Запуск без передачи повторных запусков этому окну"),
                                  *services.singleInstanceUnavailable);
        }
        // Before any view: Qt's dialogs and standard buttons take their texts when made.
        installQtTranslations(services.logger);
    };
    s.initConfig = [&services]() -> QCoro::Task<> {
        co_await services.config.init(AppConfig::envFilePath(services.host.project().arguments,
                                                             QCoreApplication::applicationDirPath()));
        services.buildUpdates();
    };
    s.initStorage = [&services]() -> QCoro::Task<> {
        co_await services.storage.init();
        // The sync states live in the same preferences store.
        services.buildSync();
    };
    s.initMainWindow = [&services]() -> QCoro::Task<> { co_await initializeMainWindow(services); };
    s.initTray = [&services]() -> QCoro::Task<> { co_await initializeTray(services); };
    // On Windows the runner sets the console's output to UTF-8 before it loads the module, when it
    // attaches to the parent's console (runner/win32/process_start.h). On Linux the terminal keeps
    // its own encoding and there is nothing to set: here this step does nothing.
    s.initConsole = [] {};
    s.setupSecureContext = [&services] {
        try {
            // The system's roots load in the background: the window does not wait for them, a
            // TLS connection does.
            TlsTrust::start(QDir(services.host.project().assetsPath)
                                .filePath(QStringLiteral("certificates/isrgrootx1.pem")));
        } catch (...) {
            services.logger.fatal(QStringLiteral("Не удалось загрузить корневой сертификат TLS"));
            throw;
        }
    };
    s.installErrorHandlers = [&services] {
        FileLogger* logger = &services.logger;
        services.host.setFrameworkErrorHandler([logger](std::exception_ptr error) {
            const QString text = failureDetail(error);
            logger->error(QStringLiteral("Qt ошибка: ") + text, text);
            ErrorBox::show(text);
        });
        // A terminate handler takes no state: it reaches the log through the one it was given.
        static FileLogger* terminateLog = nullptr;
        terminateLog = logger;
        std::set_terminate([] {
            if (auto error = std::current_exception()) {
                logHandledFailure(*terminateLog, QStringLiteral("Платформенная ошибка"), error);
            }
            std::abort();
        });
    };
    s.createRootView = [&services, host] {
        QWidget* parent = host->viewParent();
        auto* layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(routes::createRootView(services, parent));
        host->firstFrameReady();
    };
    s.exitProcess = [host](int code) {
        // A start that fails after the TLS library began loading ends only once it is loaded.
        TlsTrust::finishLoading();
        host->exit(code);
    };
    return s;
}

} // namespace

int start(ModuleHost* host) {
    // Made once and kept for the whole run: the window, the tray and pending work reach the
    // services until the process ends.
    auto* services = new AppServices(*host);
    // Failures of work nobody awaits reach the guard's handler.
    async::setUnhandledHandler(
        [services](std::exception_ptr error) { reportUnhandledFailure(services->logger, error); });
    // A data file already handed to the disk is written out before the process ends.
    quitOnTerminationSignals();
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [services] {
        services->apiDocsWriter.finishNow();
        services->core.files.finishPendingWork();
    });
    async::detach(runStartup(realSteps(*services)));
    return 0;
}

} // namespace velmora::startup
