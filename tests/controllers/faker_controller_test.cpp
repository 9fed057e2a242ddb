/*
 * Tests a controller that edits a project of routes, keeps it in a JSON file and answers HTTP
 * requests from it on a local port. Saves, delayed answers and logged durations run on a manual
 * clock, so a test moves time by hand and then waits for the event loop or the file work to catch
 * up. Each test builds its controller on the fixture's storage, usually with the stored project
 * already loaded, edits the project, announces direct edits with touch(), and checks the state,
 * the file or a real socket. Pending saves are finished before the storage goes away.
 */
#include "controllers/faker_controller.h"
#include "platform/async/async.h"
#include "platform/http/raw_http_client.h"
#include "platform/json/json.h"
#include "platform/time/manual_clock.h"
#include "support/storage_fixture.h"
#include "utils/file_logger.h"

#include <QTcpServer>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString kFile = QStringLiteral("faker_project.json");
const QString kRangeText = QStringLiteral("Порт должен быть в диапазоне 1024–65535");

// Projects are compared by their written JSON, so two are equal here when the file they would be
// saved to has the same text.
QString jsonOf(const FakerProject& project) {
    return writeJsonQ(project.toJson());
}

// Port 0 lets the system pick an unused port. The probe closes when it goes out of scope, which
// releases the number before the controller binds it.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray get(const QByteArray& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

class FakerControllerTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        logger.initIn(base.path());
    }
    // The order matters: a save still under way needs the storage that the base class takes down.
    void TearDown() override {
        drain();
        StorageTest::TearDown();
    }
    // Lets the saves under way end while the storage still exists.
    void drain() {
        // The file work ends first, then the event loop delivers whatever that work posted back.
        files->finishPendingWork();
        processPendingEvents();
    }
    // The save's wait, the answers' delays and the log's durations run on it.
    ManualClock clock;
    // Gives a controller that has not loaded anything yet, for tests that act before or during the
    // load. The one clock serves both clock dependencies, so a single advance moves them together.
    std::unique_ptr<FakerController> make() {
        return std::make_unique<FakerController>(
            FakerController::Dependencies{storage, &logger, &clock, &clock});
    }
    std::unique_ptr<FakerController> loaded() {
        auto c = make();
        runTask(c->initialize());
        return c;
    }
    QString logText() {
        // The flush has to end before the file is read, or the newest entries could be missing. A
        // file that does not open gives an empty text, which fails a contains() check.
        runTask(logger.flush());
        QFile f(logger.logFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    FileLogger logger;
};

TEST_F(FakerControllerTest, PortRangeIsCheckedWhenStarting) {
    struct Case {
        // Wider than a port, so that 65536 reaches the controller as it is; in a quint16 it would
        // wrap to 0.
        qint64 port;
        bool refused;
    };
    // One value on each side of both bounds: 1023 and 65536 are refused, 1024 and 65535 are the
    // outermost ports accepted.
    for (const Case c : {Case{1023, true}, Case{65536, true}, Case{1024, false}, Case{65535, false}}) {
        auto controller = loaded();
        controller->setPort(c.port);
        controller->startServer();
        // An error that is not set compares unequal to the text, so an accepted port passes with
        // no error as well as with a different one.
        EXPECT_EQ(controller->error() == kRangeText, c.refused) << c.port;
        EXPECT_FALSE(controller->isStarting());
        if (c.refused) {
            EXPECT_FALSE(controller->isRunning()) << c.port;
        } else {
            // Tried: bound, or refused by the system (a port someone else holds), never the range.
            EXPECT_TRUE(controller->isRunning() ||
                        controller->error()->startsWith(QStringLiteral("Не удалось")))
                << c.port;
        }
        controller->stopServer();
    }
}

TEST_F(FakerControllerTest, APortHeldByAnotherListenerGivesTheSystemText) {
    // Stays in scope for the whole test, so its port remains taken when the controller tries it.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    auto controller = loaded();
    controller->setPort(other.serverPort());
    controller->startServer();
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(controller->isStarting());
    ASSERT_TRUE(controller->error());
    EXPECT_EQ(*controller->error(), QStringLiteral("Не удалось запустить сервер: Address already in use"));

    // A start with a valid port clears the old failure.
    controller->setPort(freePort());
    controller->startServer();
    EXPECT_TRUE(controller->isRunning());
    EXPECT_EQ(controller->error(), std::nullopt);
    EXPECT_EQ(controller->runningPort(), controller->project().port);
}

TEST_F(FakerControllerTest, TheLogKeepsTheNewestHundred) {
    auto controller = loaded();
    int added = 0;
    QObject::connect(controller.get(), &FakerController::logAdded, controller.get(), [&] { ++added; });
    // One entry more than the log keeps. With the newest first, /101 leads, /2 is last and /1 has
    // dropped out, while logAdded still fires for all 101.
    for (int i = 1; i <= 101; ++i) {
        emit controller->server().requestLogged(
            {QStringLiteral("GET"), QStringLiteral("/%1").arg(i), 200, 1});
    }
    ASSERT_EQ(controller->logs().size(), 100);
    EXPECT_EQ(controller->logs().first().path, QStringLiteral("/101"));
    EXPECT_EQ(controller->logs().last().path, QStringLiteral("/2"));
    EXPECT_EQ(added, 101);
    controller->clearLogs();
    EXPECT_TRUE(controller->logs().isEmpty());
}

TEST_F(FakerControllerTest, ADelayedAnswerIsTimedOnTheControllersClock) {
    auto controller = loaded();
    controller->selectRoute(controller->addRoute(std::nullopt));
    controller->selectedRoute()->path = QStringLiteral("/slow");
    controller->selectedRoute()->delayMs = 300;
    // The route was changed through a pointer, which the controller cannot notice by itself;
    // touch() tells it.
    controller->touch();
    controller->setPort(freePort());
    // The edits above began a save wait on the same clock. It is run off here, so the one pending
    // wait seen later can only be the answer's delay.
    clock.advance(std::chrono::milliseconds(FakerController::kSaveDelayMs));
    drain();
    ASSERT_EQ(clock.pending(), 0);
    controller->startServer();
    ASSERT_TRUE(controller->isRunning());
    RawHttpClient client(static_cast<quint16>(*controller->runningPort()));
    client.send(get("/slow"));
    // The clock may move only once the request has begun its wait, since time that passed earlier
    // would not count towards the 300 ms.
    ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; })) << "the answer waits for its delay";
    clock.advance(std::chrono::milliseconds(300));
    const auto answer = client.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // The client can have the answer before the log entry is there, so the entry is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return !controller->logs().isEmpty(); }));
    EXPECT_EQ(controller->logs().first().durationMs, 300);
}

TEST_F(FakerControllerTest, TenEditsWithin400MsAreSavedOnce) {
    auto controller = loaded();
    // Writes left over from loading are finished first, so that they do not count as saves of the
    // edits.
    files->finishPendingWork();
    const int before = files->writeCount();
    const auto saveDelay = std::chrono::milliseconds(FakerController::kSaveDelayMs);
    const auto apart = std::chrono::milliseconds(30);
    for (int i = 0; i < 10; ++i) {
        controller->project().name = QStringLiteral("Проект %1").arg(i);
        controller->touch();
        clock.advance(apart);
        processPendingEvents();
        EXPECT_EQ(files->writeCount(), before) << "saved while edits go on";
    }
    // The last edit was at 270 ms and the clock stands at 300, so this stops 1 ms short of the
    // full wait after that edit. A wait counted from the first edit would have run out by now, 269
    // ms ago.
    clock.advance(saveDelay - apart - std::chrono::milliseconds(1));
    processPendingEvents();
    files->finishPendingWork();
    EXPECT_EQ(files->writeCount(), before) << "saved before the wait after the last edit was over";
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return files->writeCount() > before; }));
    // Ten more waits go by to show that the earlier edits left no second save behind.
    clock.advance(10 * saveDelay);
    processPendingEvents();
    files->finishPendingWork();
    EXPECT_EQ(files->writeCount(), before + 1);
    EXPECT_EQ(fileBytes(kFile), writeJsonQ(controller->project().toJson()).toUtf8());
}

TEST_F(FakerControllerTest, DuplicatesGoToTheEndOfTheirOwnList) {
    auto controller = loaded();
    const QString loose = controller->addRoute(std::nullopt);
    controller->addRoute(std::nullopt);
    const QString group = controller->addGroup(QStringLiteral("Пользователи"));
    const QString grouped = controller->addRoute(group);
    controller->addRoute(group);

    // The route copied is the first of two, so a copy placed right behind its original would not
    // be the last and would fail the checks below.
    controller->duplicateRoute(grouped);
    const FakerGroup* g = controller->findGroup(group);
    ASSERT_EQ(g->routes.size(), 3);
    EXPECT_EQ(g->routes.last().name, QStringLiteral("Новый роут (копия)"));
    EXPECT_NE(g->routes.last().id, grouped);
    EXPECT_EQ(controller->selectedRouteId(), g->routes.last().id);

    controller->duplicateRoute(loose);
    ASSERT_EQ(controller->project().routes.size(), 3);
    EXPECT_EQ(controller->project().routes.last().name, QStringLiteral("Новый роут (копия)"));
    EXPECT_EQ(controller->selectedRouteId(), controller->project().routes.last().id);
    EXPECT_EQ(controller->groupIdOf(controller->project().routes.last().id), std::nullopt);
}

TEST_F(FakerControllerTest, RemovingAGroupTakesItsRoutesOffTheWireAtOnce) {
    auto controller = loaded();
    const QString group = controller->addGroup(QStringLiteral("Группа 1"));
    EXPECT_EQ(controller->currentGroupId(), group);
    controller->selectRoute(controller->addRoute(group));
    controller->selectedRoute()->path = QStringLiteral("/ping");
    controller->touch();
    controller->setPort(freePort());
    controller->startServer();
    ASSERT_TRUE(controller->isRunning());
    RawHttpClient client(static_cast<quint16>(*controller->runningPort()));
    client.send(get("/ping"));
    auto before = client.read();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->status, 200);

    // No touch() and no restart follow: the running server has to drop the route on the strength
    // of this call alone.
    controller->removeGroup(group);
    EXPECT_EQ(controller->selectedRoute(), nullptr);
    EXPECT_EQ(controller->currentGroupId(), std::nullopt);
    client.send(get("/ping"));
    auto after = client.read();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 404);

    // New routes now go ungrouped, also when asked for the removed group.
    controller->addRoute(group);
    EXPECT_EQ(controller->project().routes.size(), 1);
}

TEST_F(FakerControllerTest, AnUnusableStoredProjectIsKeptAsideAndLogged) {
    // One text is cut off and does not parse; the other is valid JSON but an array instead of an
    // object.
    for (const QByteArray& bytes : {QByteArray("{\"routes\": ["), QByteArray("[1, 2]")}) {
        SCOPED_TRACE(bytes.constData());
        // Copies from the previous round are removed, so the count of one below belongs to this
        // round.
        for (const QString& copy : unreadableCopies()) {
            QFile::remove(dataPath(copy));
        }
        putFile(kFile, bytes);
        auto controller = loaded();
        EXPECT_EQ(jsonOf(controller->project()), jsonOf(FakerProject()));
        files->finishPendingWork();
        ASSERT_EQ(unreadableCopies().size(), 1);
        QFile copy(dataPath(unreadableCopies().first()));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), bytes);
        EXPECT_TRUE(logText().contains(QStringLiteral("Проект фейкера не прочитан")));

        // A new edit makes the controller save over the unusable file, which must leave the copy
        // alone.
        controller->addRoute(std::nullopt);
        clock.advance(std::chrono::milliseconds(FakerController::kSaveDelayMs));
        ASSERT_TRUE(waitUntil([&] { return fileBytes(kFile) != bytes; }));
        files->finishPendingWork();
        EXPECT_EQ(unreadableCopies().size(), 1) << "the copy outlives the save";
        // The controller goes first, so it cannot begin another save between the drain and the
        // restart.
        controller.reset();
        drain();
        restart();
    }
}

TEST_F(FakerControllerTest, AnEditBeforeTheLoadEndsNeverSavesOverTheStoredProject) {
    FakerProject stored;
    stored.port = 4000;
    stored.routes = {
        FakerRoute(QStringLiteral("GET"), QStringLiteral("Сохранённый"), QStringLiteral("/saved"))};
    const QByteArray text = writeJsonQ(stored.toJson()).toUtf8();
    putFile(kFile, text);
    auto controller = make();
    bool done = false;
    // The coroutine gets its controller and flag as parameters because those live in its frame.
    // Captures would live in the temporary lambda, which is gone once initialize() suspends and
    // detach returns.
    async::detach([](FakerController* c, bool& flag) -> QCoro::Task<> {
        co_await c->initialize();
        flag = true;
    }(controller.get(), done));
    controller->touch(); // before the stored project has arrived
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(jsonOf(controller->project()), jsonOf(stored));
    // Goes past the save wait, so a save begun by the early touch() would have reached the file by
    // now.
    clock.advance(std::chrono::milliseconds(FakerController::kSaveDelayMs + 100));
    processPendingEvents();
    files->finishPendingWork();
    EXPECT_EQ(fileBytes(kFile), text);

    // A second screen's initialize does nothing.
    runTask(controller->initialize());
    EXPECT_EQ(jsonOf(controller->project()), jsonOf(stored));
}

TEST_F(FakerControllerTest, NotificationsAreCoalescedPerTurn) {
    auto controller = loaded();
    int changes = 0;
    QObject::connect(controller.get(), &FakerController::changed, controller.get(), [&] { ++changes; });
    // A hundred reasons to notify, an edit and a log entry in each round, all before the event
    // loop runs again.
    for (int i = 0; i < 50; ++i) {
        controller->touch();
        emit controller->server().requestLogged({QStringLiteral("GET"), QStringLiteral("/"), 200, 0});
    }
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
    // One more turn of the loop gives a second notification the chance to show itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
}

} // namespace
