// The asynchronous side of the main-screen controller: the first load, the stream's callbacks,
// sections, the update check, disposal and the toolbar's waits.
#include "controllers/main_screen_fixture.h"

#include "controllers/main_screen_query_debounce.h"
#include "models/text_form.h"
#include "services/console/api_exceptions.h"

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

class FlowsTest : public ControllerTest {};

TEST_F(FlowsTest, FirstLoadTakesTheStoredState) {
    backend->user = User{QStringLiteral("ann"), QStringLiteral("CK"), {}};
    backend->consumerKey = QStringLiteral("CK");
    backend->authStatus = AuthStatusInfo{true, 12, QStringLiteral("Авторизация подтверждена")};
    backend->autoCheckUpdates = false;
    backend->lastSection = QStringLiteral("faker");
    backend->collaborations = {collaboration(3, QStringLiteral("K3"))};
    // The controller counts as loading from its construction, before initialize() is called, and
    // carries the default status with its own text until then.
    EXPECT_TRUE(controller->isLoading());
    EXPECT_EQ(controller->authStatus(), AuthStatusInfo{});
    EXPECT_EQ(controller->authStatus().message, QStringLiteral("Статус не загружен"));

    const MainScreenInitData data = runTask(controller->initialize());
    EXPECT_FALSE(data.autoCheckUpdates);
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(controller->username(), QStringLiteral("ann"));
    EXPECT_EQ(controller->consumerKey(), QStringLiteral("CK"));
    EXPECT_EQ(controller->authStatus(), backend->authStatus);
    EXPECT_EQ(controller->currentSection(), MainSection::faker);
    // The list arrives by its own request, which may still be running when initialize() has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return controller->collaborations().size() == 1; }));
    EXPECT_FALSE(controller->isLoadingCollaborations());

    // The stored section is read once per process; the next controller starts where this one is.
    controller->selectSection(MainSection::apiDocs);
    // The new controller takes its section from what the process remembers, so it is right before
    // initialize() runs and the stored name is not read at all.
    remake();
    EXPECT_EQ(controller->currentSection(), MainSection::apiDocs);
    runTask(controller->initialize());
    EXPECT_EQ(backend->lastSectionReads, 0);
    EXPECT_EQ(controller->currentSection(), MainSection::apiDocs);
}

TEST_F(FlowsTest, StoredSectionNames) {
    struct Case {
        std::optional<QString> stored;
        MainSection section;
    };
    // Names match exactly, including case: APIDOCS is unknown and, like a missing value, leads to
    // the logs section.
    const Case cases[] = {{QStringLiteral("apiDocs"), MainSection::apiDocs},
                          {QStringLiteral("faker"), MainSection::faker},
                          {QStringLiteral("logs"), MainSection::logs},
                          {QStringLiteral("APIDOCS"), MainSection::logs},
                          {std::nullopt, MainSection::logs}};
    for (const auto& c : cases) {
        // Must come before remake(): a remembered section wins over the stored one, so every later
        // case would otherwise start where the first one ended.
        rememberedSection.reset();
        remake();
        backend->lastSection = c.stored;
        const auto data = runTask(controller->initialize());
        EXPECT_TRUE(data.autoCheckUpdates);
        EXPECT_EQ(controller->currentSection(), c.section) << c.stored.value_or("none").toStdString();
    }
}

// The load is all or nothing. The stored key is there to be read, yet the controller has none
// after the failure, and the caller gets a result with the update check off instead of an
// exception.
TEST_F(FlowsTest, AFailedFirstLoadEndsTheLoadingAndSkipsTheUpdateCheck) {
    backend->failAuthStatus = true;
    backend->consumerKey = QStringLiteral("CK");
    const auto data = runTask(controller->initialize());
    EXPECT_FALSE(data.autoCheckUpdates);
    EXPECT_FALSE(controller->isLoading());
    EXPECT_EQ(controller->consumerKey(), std::nullopt);
    // The end of the loading is still announced, in a single notification.
    EXPECT_EQ(settle(), 1);
}

TEST_F(FlowsTest, ASectionChosenDuringTheFirstLoadStays) {
    backend->lastSection = QStringLiteral("faker");
    // With the gate closed, initialize() runs up to its first wait on the backend and stays there,
    // so the selection below falls in the middle of the load.
    backend->gate.open = false;
    auto running = controller->initialize();
    controller->selectSection(MainSection::apiDocs);
    backend->gate.release();
    runTask(std::move(running));
    EXPECT_EQ(controller->currentSection(), MainSection::apiDocs);
    // The stored name is not even read once a section has been chosen, so it cannot replace the
    // choice.
    EXPECT_EQ(backend->lastSectionReads, 0);
}

TEST_F(FlowsTest, TheControllerMayGoWhileItsFirstLoadWaits) {
    backend->gate.open = false;
    auto running = controller->initialize();
    // The suspended load resumes through this backend's gate, so the backend is held here
    // independently of the controller.
    auto keep = backend;
    controller.reset();
    keep->gate.release();
    const auto data = runTask(std::move(running));
    // The load resumes without its controller and must end with a neutral result, not touch the
    // destroyed object.
    EXPECT_FALSE(data.autoCheckUpdates);
}

TEST_F(FlowsTest, SectionsStoreTheirNameAndBringTheQueueIn) {
    // Choosing the section already shown is no change: it neither notifies nor stores a name.
    EXPECT_EQ(notificationsOf([&] { controller->selectSection(MainSection::logs); }), 0);
    EXPECT_TRUE(backend->savedSections.isEmpty());

    // Away from the top and then in another section, the two messages wait in the queue instead of
    // entering the history.
    controller->updateScrollOffset(true, 100);
    controller->selectSection(MainSection::apiDocs);
    push(2);
    EXPECT_EQ(controller->pendingMessages().size(), 2);
    // Coming back resets the scroll position and moves both messages into the history as one
    // change, hence one notification and a history revision of 1.
    EXPECT_EQ(notificationsOf([&] { controller->selectSection(MainSection::logs); }), 1);
    EXPECT_TRUE(controller->isAtTop());
    EXPECT_EQ(controller->messageCount(), 2);
    EXPECT_EQ(controller->historyRevision(), 1u);
    EXPECT_EQ(backend->savedSections, (QStringList{"apiDocs", "logs"}));
}

TEST_F(FlowsTest, StreamCallbacksReachTheState) {
    backend->authStatus = AuthStatusInfo{true, 5, QStringLiteral("Авторизация подтверждена")};
    int connectedRuns = 0;
    runTask(controller->connectWebSocket([&] { ++connectedRuns; }));
    FakeStream& stream = *backend->stream;
    ASSERT_EQ(stream.connects, 1);

    // Becoming connected runs the caller's callback and one check of the sign-in status. The loss
    // further down does neither, so both counts stay at 1.
    emit stream.connectionChanged(true);
    EXPECT_TRUE(controller->isConnected());
    EXPECT_EQ(connectedRuns, 1);
    // The status is fetched asynchronously after the connection signal, unlike the connected flag,
    // which is set at once.
    ASSERT_TRUE(waitUntil([&] { return controller->authStatus().isAuthenticated; }));

    emit stream.connectionChanged(false);
    EXPECT_FALSE(controller->isConnected());
    EXPECT_EQ(connectedRuns, 1);
    EXPECT_EQ(backend->authChecks, 1);

    ConnectionStatus status;
    status.isReconnecting = true;
    status.reconnectAttempts = 2;
    EXPECT_EQ(notificationsOf([&] { emit stream.statusChanged(status); }), 1);
    EXPECT_EQ(controller->connectionStatus(), status);

    emit stream.messageReceived(message(QStringLiteral("live")));
    EXPECT_EQ(contents(controller->messages()), QStringList{"live"});

    backend->collaborations = {collaboration(1, QStringLiteral("K1"))};
    // The signal carries no list. The controller has to fetch it, which is why the result is
    // waited for.
    emit stream.collaborationsChanged();
    ASSERT_TRUE(waitUntil([&] { return controller->collaborations().size() == 1; }));

    controller->reconnectWebSocket();
    controller->disconnectWebSocket();
    EXPECT_EQ(stream.reconnects, 1);
    EXPECT_EQ(stream.disconnects, 1);
}

TEST_F(FlowsTest, TheKeyTheStreamConfirmsChoosesTheOwnMessagesAtOnce) {
    const auto own = [&] { return contents(controller->activeMessages()); };
    // Holds one message under each key. Both stay in the controller, and activeMessages() picks by
    // the current key, so a change of key must swap old for new without any new message arriving.
    const auto feed = [&] {
        controller->handleNewMessage(message(QStringLiteral("old"), QStringLiteral("CK_OLD")));
        controller->handleNewMessage(message(QStringLiteral("new"), QStringLiteral("CK_NEW")));
    };
    struct Case {
        const char* name;
        bool confirmDuringLoad;
    };
    for (const Case c :
         {Case{"confirmed after the first load", false}, Case{"confirmed while it reads", true}}) {
        SCOPED_TRACE(c.name);
        // Each case needs a controller that has not seen the confirmed key yet, and the backend is
        // set up after it for that round.
        remake();
        backend->consumerKey = QStringLiteral("CK_OLD");
        runTask(controller->connectWebSocket({}));
        feed();
        if (c.confirmDuringLoad) {
            // The stored key is read after the stream confirmed the new one: it must not win.
            backend->gate.open = false;
            // Stops at the closed gate, so CK_OLD has not been applied when the stream confirms
            // CK_NEW.
            auto loading = controller->initialize();
            emit backend->stream->consumerConfirmed(QStringLiteral("CK_NEW"));
            backend->gate.release();
            runTask(std::move(loading));
        } else {
            runTask(controller->initialize());
            // Shows that the stored key is in force first, so the switch below is caused by the
            // confirmation.
            EXPECT_EQ(own(), QStringList{"old"});
            EXPECT_EQ(
                notificationsOf([&] { emit backend->stream->consumerConfirmed(QStringLiteral("CK_NEW")); }),
                1);
        }
        EXPECT_EQ(controller->consumerKey(), QStringLiteral("CK_NEW"));
        EXPECT_EQ(controller->activeSourceKey(), QStringLiteral("CK_NEW"));
        EXPECT_EQ(own(), QStringList{"new"});
        // The same key confirmed again on a reconnect changes nothing.
        EXPECT_EQ(notificationsOf([&] { emit backend->stream->consumerConfirmed(QStringLiteral("CK_NEW")); }),
                  0);
    }
}

TEST_F(FlowsTest, FlagsSetByTheScreenNotify) {
    EXPECT_EQ(notificationsOf([&] { controller->setLoggingOut(true); }), 1);
    EXPECT_EQ(notificationsOf([&] { controller->setCheckingAuth(true); }), 1);
    EXPECT_EQ(notificationsOf([&] { controller->markCheckingUpdates(true); }), 1);
    EXPECT_TRUE(controller->isLoggingOut() && controller->isCheckingAuth() &&
                controller->isCheckingUpdates());
    EXPECT_TRUE(runTask(controller->checkAuth()));
    backend->failCheckAuth = true;
    // A check that fails gives false to the caller and does not throw.
    EXPECT_FALSE(runTask(controller->checkAuth()));
}

TEST_F(FlowsTest, DisposingStopsTheStreamAndTheNotifications) {
    push(3);
    // Gives the search something to match, so that the empty match list after dispose() means it
    // was cleared.
    controller->setFindQuery(QStringLiteral("m"));
    // Delivers the notifications of the steps above, which must not be counted in the check after
    // disposal.
    settle();
    controller->dispose();
    EXPECT_EQ(backend->stream->disconnects, 1);
    EXPECT_EQ(controller->messageCount(), 0);
    EXPECT_TRUE(controller->searchMatches().isEmpty());
    EXPECT_EQ(notificationsOf([&] { push(2); }), 0);
}

// Replaces the update check by one the test can hold at its gate, let fail or give a prepared
// result. The base class gets empty dependencies because the overridden check uses none of them.
class FakeUpdates : public UpdateService {
public:
    FakeUpdates() : UpdateService(Dependencies{}) {}
    QCoro::Task<UpdateCheckResult> checkForUpdates() override {
        // Counted before the gate, so a check that is still held there is already visible to the
        // test.
        ++checks;
        co_await gate.pass();
        if (fail) {
            throw std::runtime_error("Update server returned 500");
        }
        // Returns a copy, which leaves the prepared result in place for the next check.
        co_return UpdateCheckResult(result);
    }
    Gate gate;
    bool fail = false;
    int checks = 0;
    UpdateCheckResult result;
};

TEST_F(FlowsTest, AutomaticUpdateCheck) {
    auto updates = std::make_shared<FakeUpdates>();
    remake(updates.get());

    updates->result.updateAvailable = true;
    updates->result.info.version = QStringLiteral("2.1.0");
    updates->gate.open = false;
    // Runs until the closed gate, so the controller stays in its checking state while the second
    // call is made.
    auto first = controller->runAutoUpdateCheck();
    EXPECT_TRUE(controller->isCheckingUpdates());
    EXPECT_EQ(settle(), 1);
    // A second check while one runs gives nothing at once and changes nothing.
    EXPECT_EQ(runTask(controller->runAutoUpdateCheck()), std::nullopt);
    EXPECT_EQ(settle(), 0);
    EXPECT_EQ(updates->checks, 1);
    updates->gate.release();
    const auto found = runTask(std::move(first));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->info.version, QStringLiteral("2.1.0"));
    EXPECT_FALSE(controller->isCheckingUpdates());
    EXPECT_EQ(settle(), 1);

    // No update, a failed check and a missing service look the same to the caller: an empty
    // result. The failure must also clear the checking flag.
    updates->result.updateAvailable = false;
    EXPECT_EQ(runTask(controller->runAutoUpdateCheck()), std::nullopt);
    updates->fail = true;
    EXPECT_EQ(runTask(controller->runAutoUpdateCheck()), std::nullopt);
    EXPECT_FALSE(controller->isCheckingUpdates());

    // Without an update service nothing is found.
    remake();
    EXPECT_EQ(runTask(controller->runAutoUpdateCheck()), std::nullopt);
}

TEST_F(FlowsTest, FailuresTurnedIntoNeutralResultsAreLogged) {
    auto updates = std::make_shared<FakeUpdates>();
    updates->fail = true;
    remake(updates.get());
    backend->failAuthStatus = true;
    backend->failCheckAuth = true;
    // Each of these three calls swallows its failure and returns a neutral value, so the log is
    // the one place where the cause can still be found.
    runTask(controller->initialize());
    EXPECT_FALSE(runTask(controller->checkAuth()));
    EXPECT_EQ(runTask(controller->runAutoUpdateCheck()), std::nullopt);
    const QString text = logText();
    for (const auto& [entry, failure] :
         {std::pair{"Не удалось загрузить данные главного экрана", "storage gone"},
          std::pair{"Не удалось проверить сессию", "no network"},
          std::pair{"Не удалось проверить обновления", "Update server returned 500"}}) {
        // Title and cause are matched as one text across the line break, so a cause logged under
        // another entry's title does not pass.
        EXPECT_TRUE(text.contains(QStringLiteral("[ERROR] ") + QString::fromUtf8(entry) +
                                  QStringLiteral("\nОшибка: ") + QString::fromUtf8(failure)))
            << entry << "\n"
            << text.toStdString();
    }
}

// The collaborations themselves are tested on their own; here, that the console follows them.
TEST_F(FlowsTest, CollaborationsChooseTheConsolesSource) {
    backend->consumerKey = QStringLiteral("OWN");
    backend->collaborations = {collaboration(7, QStringLiteral("K7"), QStringLiteral("Seven"))};
    runTask(controller->initialize());
    ASSERT_TRUE(waitUntil([&] { return controller->collaborations().size() == 1; }));
    settle();
    controller->handleNewMessage(message(QStringLiteral("own")));
    // Arrives before its collaboration exists. It is kept, and shows up as soon as creating the
    // collaboration makes ck_new the active key.
    controller->handleNewMessage(message(QStringLiteral("new"), QStringLiteral("ck_new")));

    EXPECT_EQ(notificationsOf([&] { runTask(controller->createCollaboration(QStringLiteral("New"))); }), 1);
    // The fake backend gives the created collaboration the id 50; the later calls use the same
    // number.
    EXPECT_EQ(controller->activeCollaborationId(), 50);
    EXPECT_EQ(controller->activeSourceKey(), QStringLiteral("ck_new"));
    EXPECT_EQ(controller->activeSourceName(), QStringLiteral("New"));
    EXPECT_EQ(contents(controller->activeMessages()), QStringList{"new"});

    // The answer holds nothing but the id, so the name Seven has to come from the list loaded
    // earlier.
    backend->joinAnswer = {{"collaborationId", 7}};
    runTask(controller->joinByInvite(QStringLiteral("code")));
    EXPECT_EQ(controller->activeSourceName(), QStringLiteral("Seven"));
    // Leaving the active collaboration falls back to the own key, whose message has been kept all
    // along.
    runTask(controller->leaveCollaboration(7));
    EXPECT_TRUE(controller->isOwnSourceActive());
    EXPECT_EQ(contents(controller->activeMessages()), QStringList{"own"});
    runTask(controller->removeCollaborationMember(50, 3));
    runTask(controller->deleteCollaboration(50));
    EXPECT_EQ(notificationsOf([&] { runTask(controller->refreshCollaborations()); }), 1);
    EXPECT_FALSE(controller->isLoadingCollaborations());
    EXPECT_EQ(controller->collaborationsError(), std::nullopt);
    // The calls are compared in order, so an extra or repeated request to the backend would also
    // fail here.
    EXPECT_EQ(backend->calls,
              (QStringList{"create New", "join code", "leave 7", "remove 50 3", "delete 50"}));
}

TEST_F(FlowsTest, ToolbarWaitsPassOnlyTheLastEdit) {
    ManualClock clock;
    // The filter waits 40 ms and the find 20 ms, each counted from its own last edit. With the
    // last edits at 10 ms, the find is due at 30 and the filter at 50.
    MainScreenQueryDebounce debounce(controller.get(), {40ms, 20ms}, clock);
    int findsApplied = 0;
    QObject::connect(&debounce, &MainScreenQueryDebounce::findApplied, &debounce, [&] { ++findsApplied; });
    debounce.filterEdited(QStringLiteral("a"));
    debounce.findEdited(QStringLiteral("x"));
    clock.advance(10ms);
    debounce.filterEdited(QStringLiteral("au"));
    debounce.findEdited(QStringLiteral("xy"));
    // The clock is now at 29 ms. A wait counted from the first find edit would have ended at 20.
    clock.advance(19ms);
    EXPECT_TRUE(controller->findQuery().isEmpty()) << "not before 20 ms after the last find edit";
    clock.advance(1ms);
    EXPECT_EQ(controller->findQuery(), QStringLiteral("xy"));
    EXPECT_EQ(findsApplied, 1);
    // The clock is now at 49 ms. A wait counted from the first filter edit would have ended at 40.
    clock.advance(19ms);
    EXPECT_TRUE(controller->searchQuery().isEmpty()) << "not before 40 ms after the last filter edit";
    clock.advance(1ms);
    EXPECT_EQ(controller->searchQuery(), QStringLiteral("au"));
    // Applying the filter does not report a find.
    EXPECT_EQ(findsApplied, 1);

    // The clear button does not wait, and a waiting filter edit is dropped with it.
    debounce.filterEdited(QStringLiteral("b"));
    debounce.clearFilterNow();
    EXPECT_TRUE(controller->searchQuery().isEmpty());
    debounce.findEdited(QStringLiteral("z"));
    debounce.cancelFind();
    // Clearing and cancelling take their waits off the clock, instead of letting them run out and
    // ignoring them.
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(80ms);
    EXPECT_TRUE(controller->searchQuery().isEmpty());
    // Cancelling drops the waiting z but keeps the query that was already applied.
    EXPECT_EQ(controller->findQuery(), QStringLiteral("xy"));
    EXPECT_EQ(findsApplied, 1);

    // The screen may outlive its controller for a moment.
    debounce.filterEdited(QStringLiteral("c"));
    controller.reset();
    // Goes past the 40 ms, so the waiting edit comes due with no controller left and has to be
    // dropped without touching it.
    clock.advance(60ms);
}

} // namespace
