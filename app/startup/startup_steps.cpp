/*
 * Awaits the start-up steps one after another, so a step begins only when the one before it has
 * finished. The first exception stops the sequence and becomes a log entry, an error box and exit
 * code 1.
 */
#include "startup/startup.h"

#include "platform/async/async.h"
#include "platform/errors/user_text_error.h"
#include "platform/system/error_box.h"
#include "utils/file_logger.h"

namespace velmora::startup {

void reportUnhandledFailure(FileLogger& logger, std::exception_ptr error) {
    logger.fatal(QStringLiteral("Необработанная ошибка"));
    ErrorBox::show(QStringLiteral("Необработанная ошибка: ") + failureDetail(error));
}

QCoro::Task<> runStartup(StartupSteps steps) {
    // The logger has to be set by the caller: it is dereferenced here, before either try block.
    FileLogger& logger = *steps.logger;
    try {
        const bool handedOff = co_await steps.handOffToRunningInstance();
        if (handedOff) {
            // The running instance shows itself; this one ends without touching the log.
            steps.exitProcess(0);
            // exitProcess is a replaceable function and may return, as a recording one in a test
            // would; without this the remaining steps would still run.
            co_return;
        }
        co_await steps.initLogger();
        co_await steps.initConfig();
        co_await steps.initStorage();
        co_await steps.initMainWindow();
        co_await steps.initTray();
        steps.initConsole();
        steps.setupSecureContext();
        steps.installErrorHandlers();
    } catch (const UserTextError& failure) {
        // A failure the user can do something about is said as it is, not as a crash.
        logger.error(failure.text());
        ErrorBox::show(failure.text());
        steps.exitProcess(1);
        co_return;
    } catch (...) {
        reportUnhandledFailure(logger, std::current_exception());
        steps.exitProcess(1);
        co_return;
    }
    // A block of its own gives root view failures their own wording; a UserTextError is not
    // singled out here.
    try {
        steps.createRootView();
    } catch (...) {
        logger.fatal(QStringLiteral("Критическая ошибка при запуске"));
        ErrorBox::show(QStringLiteral("Критическая ошибка: ") + failureDetail(std::current_exception()));
        steps.exitProcess(1);
    }
}

} // namespace velmora::startup
