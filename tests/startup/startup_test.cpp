/*
 * Runs the start-up sequence with steps that merely record their names, and checks their order and
 * what happens when one of them fails. `recordingSteps()` builds the set of steps, with a choice
 * of which one throws and whether another instance is already running. The error box and the
 * process exit are replaced by fields of the fixture, so a test reads the user's text, the exit
 * code and the log file after `runStartup` returns.
 */
#include "platform/errors/user_text_error.h"
#include "platform/system/error_box.h"
#include "startup/startup.h"
#include "utils/file_logger.h"

#include "support/event_loop.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace velmora;
using velmora::startup::StartupSteps;

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ErrorBox::setPresenterForTests([this](const QString& text) { boxes << text; });
    }
    // The presenter is a static hook that holds this fixture's address, so it must be cleared
    // before the fixture is destroyed.
    void TearDown() override { ErrorBox::setPresenterForTests(nullptr); }

    // Steps that record their names; `failAt` makes that step throw.
    StartupSteps recordingSteps(const QString& failAt = {}, bool otherInstance = false) {
        StartupSteps s;
        // A raw pointer: a test that replaces `log` has to do so before it asks for the steps.
        s.logger = log.get();
        // The name is recorded before the throw, so the failing step is the last entry in `calls`.
        auto step = [this, failAt](const QString& name) {
            calls << name;
            if (name == failAt) {
                throw std::runtime_error("broken " + name.toStdString());
            }
        };
        // `step` is a local variable, so each lambda takes a copy of it. The captures of a
        // coroutine lambda live in the lambda object and not in the coroutine's frame, which means
        // the `StartupSteps` must outlive the tasks started from it.
        s.handOffToRunningInstance = [=]() -> QCoro::Task<bool> {
            step(QStringLiteral("instance"));
            co_return otherInstance;
        };
        s.initLogger = [=, this]() -> QCoro::Task<> {
            step(QStringLiteral("logger"));
            // The log is initialised in this step and nowhere else in the fixture, so
            // `isInitialized()` shows whether the start got this far.
            log->initIn(dir.path());
            co_return;
        };
        s.initConfig = [=]() -> QCoro::Task<> {
            step(QStringLiteral("config"));
            co_return;
        };
        s.initStorage = [=]() -> QCoro::Task<> {
            step(QStringLiteral("storage"));
            co_return;
        };
        s.initMainWindow = [=]() -> QCoro::Task<> {
            step(QStringLiteral("window"));
            co_return;
        };
        s.initTray = [=]() -> QCoro::Task<> {
            step(QStringLiteral("tray"));
            co_return;
        };
        s.initConsole = [=] { step(QStringLiteral("console")); };
        s.setupSecureContext = [=] { step(QStringLiteral("tls")); };
        s.installErrorHandlers = [=] { step(QStringLiteral("handlers")); };
        s.createRootView = [=] { step(QStringLiteral("root")); };
        // Unlike a real exit this returns, so the tests also show that `runStartup` runs no
        // further step after asking for the exit.
        s.exitProcess = [this](int code) { exitCode = code; };
        return s;
    }

    QString logText() const {
        QFile f(log->logFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    std::unique_ptr<FileLogger> log = std::make_unique<FileLogger>();
    QStringList calls;
    QStringList boxes;
    // Empty means that no exit was asked for, which a plain 0 couldn't tell from a clean exit.
    std::optional<int> exitCode;
};

TEST_F(StartupTest, StepsRunInOrder) {
    test::runTask(startup::runStartup(recordingSteps()));
    EXPECT_EQ(calls.join(QLatin1Char(',')),
              QStringLiteral("instance,logger,config,storage,window,tray,console,tls,handlers,root"));
    EXPECT_FALSE(exitCode.has_value());
    EXPECT_TRUE(boxes.isEmpty());
}

// Finding another instance is a normal end: code 0 and no later step. The log must stay
// uninitialised, as the first instance may be writing to it.
TEST_F(StartupTest, ASecondInstanceExitsZeroWithoutTouchingTheLog) {
    test::runTask(startup::runStartup(recordingSteps({}, true)));
    EXPECT_EQ(calls, QStringList{QStringLiteral("instance")});
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(log->isInitialized());
}

TEST_F(StartupTest, AFailedStepEndsTheProcessAfterTheBox) {
    struct Case {
        const char* failAt;
        const char* lastCall;
    };
    // The cases cover both kinds of step: storage and tray are coroutines, while tls is a plain
    // function. All three come after the logger step, so the fatal line can be read from the log
    // file.
    for (const Case c : {Case{"storage", "storage"}, Case{"tray", "tray"}, Case{"tls", "tls"}}) {
        calls.clear();
        boxes.clear();
        exitCode.reset();
        // Has to come before `recordingSteps`, which takes the pointer to the current logger.
        log = std::make_unique<FileLogger>();
        test::runTask(startup::runStartup(recordingSteps(QString::fromLatin1(c.failAt))));
        EXPECT_EQ(calls.last(), QString::fromLatin1(c.lastCall));
        EXPECT_FALSE(calls.contains(QStringLiteral("root")));
        EXPECT_EQ(exitCode, 1);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.front(), QStringLiteral("Ошибка Velmora:\nНеобработанная ошибка: broken ") +
                                     QString::fromLatin1(c.failAt));
        EXPECT_TRUE(logText().contains(QStringLiteral("[FATAL] Необработанная ошибка\n")));
    }
}

// A failure that carries a text for the user is shown as it is, not as a crash.
TEST_F(StartupTest, AFailureWithAUserTextEndsTheStartWithThatText) {
    StartupSteps steps = recordingSteps();
    steps.handOffToRunningInstance = [this]() -> QCoro::Task<bool> {
        calls << QStringLiteral("instance");
        throw UserTextError(QStringLiteral("Velmora уже запущена, но не отвечает."));
        // Not reached, but a `co_return` is what makes this lambda a coroutine. Without it the
        // exception would leave the call itself and not the awaited task.
        co_return false;
    };
    test::runTask(startup::runStartup(steps));
    EXPECT_EQ(calls, QStringList{QStringLiteral("instance")});
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Ошибка Velmora:\nVelmora уже запущена, но не отвечает.")});
}

// Creating the root view is the last step, and its failure is worded differently from the others:
// "Критическая ошибка" in both the box and the log, where the earlier steps give "Необработанная
// ошибка". The exit code is 1 in both cases.
TEST_F(StartupTest, ARootViewFailureIsCritical) {
    test::runTask(startup::runStartup(recordingSteps(QStringLiteral("root"))));
    EXPECT_EQ(exitCode, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front(), QStringLiteral("Ошибка Velmora:\nКритическая ошибка: broken root"));
    EXPECT_TRUE(logText().contains(QStringLiteral("[FATAL] Критическая ошибка при запуске\n")));
}

} // namespace
