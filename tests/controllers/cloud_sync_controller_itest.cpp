// The flows of the cloud sync dialog on its controller, without a dialog: the user's answers and
// what the user is told are recorded by fake prompts. Against the local service, with a second
// device of the same user where the protocol needs one.

#include "controllers/cloud_sync_controller.h"
#include "services/sync/cloud_devices.h"
#include "services/sync/sync_crypto.h"

#include <deque>

using namespace velmora;
using namespace velmora::test;

namespace {

using Controller = CloudSyncController;
using Notice = std::pair<QString, Controller::NoticeKind>;

// The same id serves the local project and its cloud copy in most tests, so the devices of one
// test meet on a single cloud record.
const QString kId = QStringLiteral("1714550000000000_project");

// The user: answers taken in order (a question without an answer left is given up), and every
// question and notice written down.
struct FakeUser {
    std::deque<Controller::ConflictAnswer> conflicts;
    std::deque<Controller::KeyAnswer> keyAnswers;
    // One queue feeds four yes-or-no prompts, so a test lists its answers in the order the flow
    // asks. In the forget test {true, true} answers confirmForget first and deleteAfterForget
    // second; without cloud copies the second answer stays in the queue.
    std::deque<bool> yes;
    // The key the setup gives (imported into the device's service first), or nothing.
    std::function<QCoro::Task<std::optional<QString>>(bool replace)> setUpKey;
    // Each prompt writes its entry before it looks for an answer, so a question that was given up
    // is recorded as well.
    QStringList asked;
    std::vector<Notice> notices;
    bool downloaded = false;
    bool shown = true;

    // An empty queue answers no, so a question the test did not foresee never approves a deletion.
    // The emptiness check also guards front and pop_front, which are undefined on an empty deque.
    bool nextYes() {
        const bool answer = !yes.empty() && yes.front();
        if (!yes.empty()) {
            yes.pop_front();
        }
        return answer;
    }

    // The callbacks keep a pointer to this object, so it must stay at its address and outlive
    // every controller that holds them. Assigning a new FakeUser to the fixture's member is fine:
    // the address stays, and older callbacks see the reset state.
    Controller::Prompts prompts() {
        Controller::Prompts p;
        p.conflict = [this](std::int64_t revision) -> QCoro::Task<Controller::ConflictAnswer> {
            asked << QStringLiteral("conflict %1").arg(revision);
            Controller::ConflictAnswer answer = Controller::ConflictAnswer::cancel;
            if (!conflicts.empty()) {
                answer = conflicts.front();
                conflicts.pop_front();
            }
            co_return answer;
        };
        p.deleteUndecryptable = [this]() -> QCoro::Task<bool> {
            asked << QStringLiteral("delete undecryptable");
            co_return nextYes();
        };
        p.deleteDataOfAnotherKey = [this](qsizetype count) -> QCoro::Task<bool> {
            // The count becomes part of the recorded text, so comparing the asked list also checks
            // the number the controller passed, as in "delete 1 of another key".
            asked << QStringLiteral("delete %1 of another key").arg(count);
            co_return nextYes();
        };
        p.manageKey = [this](QString) -> QCoro::Task<Controller::KeyAnswer> {
            asked << QStringLiteral("manage key");
            Controller::KeyAnswer answer = Controller::KeyAnswer::none;
            if (!keyAnswers.empty()) {
                answer = keyAnswers.front();
                keyAnswers.pop_front();
            }
            co_return answer;
        };
        p.confirmForget = [this]() -> QCoro::Task<bool> {
            asked << QStringLiteral("forget");
            co_return nextYes();
        };
        p.deleteAfterForget = [this](qsizetype count) -> QCoro::Task<bool> {
            asked << QStringLiteral("delete %1 after forget").arg(count);
            co_return nextYes();
        };
        p.setUpKey = [this](bool replace) -> QCoro::Task<std::optional<QString>> {
            asked << (replace ? QStringLiteral("replace key") : QStringLiteral("set up key"));
            // Calling an empty std::function throws std::bad_function_call, so a test that sets no
            // setup gets the answer of a user who gave up.
            if (!setUpKey) {
                co_return std::nullopt;
            }
            // The stored function may be a coroutine that reads its own captures after a
            // suspension, so setUpKey must not be replaced or cleared while this call is waiting.
            co_return co_await setUpKey(replace);
        };
        p.notify = [this](const QString& text, Controller::NoticeKind kind) {
            notices.emplace_back(text, kind);
        };
        p.downloaded = [this] { downloaded = true; };
        p.isShown = [this] { return shown; };
        return p;
    }
    // Compares the whole text and ignores the kind and the position. Tests that care about either,
    // or about there being a single notice, look at notices directly.
    bool told(const QString& text) const {
        return std::any_of(notices.begin(), notices.end(), [&](const Notice& n) { return n.first == text; });
    }
};

// Both parameters are taken by value because the coroutine frame has to own them after the caller
// returned. If the flow throws, the await rethrows and the flag stays false, so a waiting test
// fails by its timeout.
QCoro::Task<> markWhenDone(std::shared_ptr<bool> done, QCoro::Task<> flow) {
    co_await std::move(flow);
    *done = true;
}

// Starts a flow without waiting for it; the flag tells when it has ended.
std::shared_ptr<bool> startFlow(QCoro::Task<> flow) {
    // The flag is shared between the test and the detached coroutine, so either may end first. A
    // caller may also drop the returned pointer when it waits for some other sign of the end.
    auto done = std::make_shared<bool>(false);
    // QCoro tasks start eagerly: the flow passed in has already run up to its first suspension
    // when this function gets it. What a test changes after startFlow therefore happens in the
    // middle of the flow.
    async::detach(markWhenDone(done, std::move(flow)));
    return done;
}

// The builder's side of a download, as the builder screen provides it.
struct FakeBuilder {
    explicit FakeBuilder(QList<ApiDocumentationProject> list) : projects(std::move(list)) {}
    void attachTo(CloudSyncWork& work) {
        // The owner object is given separately from the callbacks, which lets a test destroy it to
        // play a builder screen that is gone. The callbacks point to this struct, so it must
        // outlive the calls made to them.
        work.attachProjects(owner.get(), {[this](ApiDocumentationProject p,
                                                 DownloadPlacement placement) -> QCoro::Task<void> {
                                              // Only the builder's own list changes here and
                                              // nothing is written to the device's storage. The
                                              // download test uses this difference to see which of
                                              // the two places received the project.
                                              projects = placeDownloadedProject(projects, p, placement);
                                              co_return;
                                          },
                                          [this] {
                                              // The set is built anew at each call, so it reflects
                                              // projects placed since the builder was attached.
                                              QSet<QString> ids;
                                              for (const auto& p : projects) {
                                                  ids.insert(p.id());
                                              }
                                              return ids;
                                          }});
    }
    // Held by pointer so that it can be destroyed alone while the lists beside it stay readable
    // for the assertions.
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    QList<ApiDocumentationProject> projects;
    QString selected;
};

class CloudSyncControllerTest : public CloudDevicesTest {
protected:
    // The controllers hold a raw pointer to a device's work object, so they are destroyed before
    // the base class does its own teardown.
    void TearDown() override {
        m_controllers.clear();
        CloudDevicesTest::TearDown();
    }
    // A controller as the dialog makes it, refreshed as the dialog opens it. The dialog opens on a
    // stored project: one is stored when the device holds none yet.
    Controller& open(CloudDevice& d, const ApiDocumentationProject& project) {
        // A test that has already stored projects keeps them. The download test, for instance,
        // stores two and opens the dialog on the first.
        if (d.projects().isEmpty()) {
            d.saveProjects({project});
        }
        // Each controller lives behind a unique_ptr, so the reference returned to the test stays
        // valid when a later open makes the vector grow.
        m_controllers.push_back(
            std::make_unique<Controller>(Controller::Dependencies{d.work.get()}, project, user.prompts()));
        Controller& c = *m_controllers.back();
        // The refresh is awaited here, so a test begins with the cloud and sync state already
        // loaded and can count only the requests that its own steps cause.
        runTask(c.refresh());
        return c;
    }
    static bool idle(const Controller& c) { return !c.isBusy() && !c.isLoading(); }

    // Declared before the controllers and thus destroyed after them, because their prompts point
    // into it.
    FakeUser user;
    std::vector<std::unique_ptr<Controller>> m_controllers;
};

TEST_F(CloudSyncControllerTest, WithoutAKeyItReadsNothingFromTheCloud) {
    CloudDevice& d = device();
    // Taken after the device exists and before the controller does, so the comparison covers
    // exactly the opening and its refresh.
    const size_t before = requestCount();
    Controller& c = open(d, fixtureProject(kId, QStringLiteral("Магазин")));
    EXPECT_FALSE(c.hasKey());
    EXPECT_FALSE(c.isLoading());
    EXPECT_FALSE(c.cloud());
    EXPECT_EQ(requestCount(), before);
}

TEST_F(CloudSyncControllerTest, UploadShowsTheNewRevisionAndDownloadNeedsACloudCopy) {
    CloudDevice& d = deviceWithKey(newKey());
    Controller& c = open(d, fixtureProject(kId, QStringLiteral("Магазин")));
    EXPECT_FALSE(c.cloud());
    EXPECT_FALSE(c.state());
    // Opening with a key may itself ask the service, so the count is taken after open; only the
    // download is measured.
    const size_t before = requestCount();
    runTask(c.download());
    EXPECT_EQ(requestCount(), before) << "no cloud copy, no download";

    bool busyMeanwhile = false;
    // runTask returns when the flow is over and the controller is idle again, so being busy can
    // only be seen from inside the changed signal. The or keeps a true once seen, whatever later
    // signals report.
    QObject::connect(&c, &Controller::changed, [&] { busyMeanwhile = busyMeanwhile || c.isBusy(); });
    runTask(c.upload());
    EXPECT_TRUE(busyMeanwhile);
    // An assertion that ends the test, because the next line indexes the first notice and would
    // read past an empty vector.
    ASSERT_EQ(user.notices.size(), 1u);
    EXPECT_EQ(user.notices[0], Notice(QStringLiteral("Проект выгружен в облако (ревизия 1)"),
                                      Controller::NoticeKind::success));
    EXPECT_TRUE(idle(c));
    // The two sides are checked apart: cloud() is what the service holds, state() what this device
    // has recorded. After a first upload both stand at 1.
    EXPECT_EQ(c.cloud()->revision, 1);
    EXPECT_EQ(c.state()->revision, 1);
}

// The dialog keeps the project it was opened with; what it uploads is the project as it is
// stored when the upload starts (a download elsewhere may have replaced it meanwhile).
TEST_F(CloudSyncControllerTest, AnUploadSendsTheProjectAsItIsStoredNow) {
    const QString key = newKey();
    CloudDevice& d = deviceWithKey(key);
    const auto opened = fixtureProject(kId, QStringLiteral("Как при открытии"));
    Controller& c = open(d, opened);
    // Only the name changes and the id stays, so the stored project is still the one the dialog
    // was opened on while its content can be told apart.
    d.saveProjects({opened.copyWith([](auto& f) { f.name = QStringLiteral("Как на диске сейчас"); })});
    runTask(c.upload());
    EXPECT_TRUE(user.told(QStringLiteral("Проект выгружен в облако (ревизия 1)")));
    // A second device with the same key reads the name back, so the value comes out of the cloud
    // copy and not from anything the first device remembers.
    EXPECT_EQ(runTask(deviceWithKey(key).sync->listRemoteProjects()).value(0).name,
              QStringLiteral("Как на диске сейчас"));

    // Gone from the device: nothing is sent.
    d.saveProjects({});
    // Cleared so that the refusal has to be the only notice. The unchanged request count then
    // shows that the flow ended before it reached the service.
    user.notices.clear();
    const size_t before = requestCount();
    runTask(c.upload());
    EXPECT_EQ(requestCount(), before);
    ASSERT_EQ(user.notices.size(), 1u);
    EXPECT_EQ(user.notices[0],
              Notice(QStringLiteral("Проекта больше нет на этом устройстве, выгружать нечего"),
                     Controller::NoticeKind::error));
}

// The service answers an upload with a revision it did not store: the user reads it as the
// service's answer beside the revision the device sealed, which is the device's state.
TEST_F(CloudSyncControllerTest, ARevisionTheServiceOnlyStatesIsShownAsItsAnswer) {
    CloudDevice& d = deviceWithKey(newKey());
    Controller& c = open(d, fixtureProject(kId, QStringLiteral("Магазин")));
    // The answer is well formed and names the right project; only the number is off, 1000 against
    // the revision 1 that the device sealed.
    const Json lie = {{"project", {{"projectId", kId.toStdString()}, {"revision", 1000}}}};
    // Limited to one PUT on this project's manifest, so the other requests of the upload and the
    // refresh after it reach the real service. Without the limit the second upload would be
    // answered falsely too.
    s_service->setSwitches({{"syncAnswer",
                             {{"status", 200},
                              {"body", writeJson(lie)},
                              {"times", 1},
                              {"method", "PUT"},
                              {"path", "/sync/projects/" + kId.toStdString() + "/manifest"}}}});
    runTask(c.upload());
    ASSERT_EQ(user.notices.size(), 1u);
    EXPECT_EQ(user.notices[0].first,
              QStringLiteral("Проект выгружен в облако (ревизия 1; сервер ответил, что ревизия 1000)"));
    EXPECT_EQ(c.state()->revision, 1);
    EXPECT_FALSE(c.cloud()) << "the service stored nothing";
    // The next upload is not based on the claim: the first copy is stored now.
    user.notices.clear();
    // The result is revision 1 again. A base of 1000, or of the 1 in the device's state, would not
    // match a service that holds no copy.
    runTask(c.upload());
    EXPECT_TRUE(user.told(QStringLiteral("Проект выгружен в облако (ревизия 1)")));
    EXPECT_EQ(c.cloud()->revision, 1);
}

TEST_F(CloudSyncControllerTest, AConflictIsResolvedEitherWay) {
    struct Case {
        const char* name;
        Controller::ConflictAnswer answer;
        // Overwriting stores a new copy on top of revision 1 and gives 2; taking the server's copy
        // stores nothing, so the cloud stays at 1.
        std::int64_t cloudRevision; // afterwards
        const char* localName;      // of the second device's project afterwards
        bool closes;
    };
    const Case cases[] = {
        {"overwrite with the cloud's revision as base", Controller::ConflictAnswer::overwrite, 2,
         "Второе устройство", false},
        {"take the server's copy", Controller::ConflictAnswer::download, 1, "Первое устройство", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the queues and records in place, since both rounds share the fixture's user. The
        // controller of the earlier round still points to the same object.
        user = FakeUser();
        const QString key = newKey();
        CloudDevice& a = deviceWithKey(key);
        // Uploaded through the sync service directly, so the first device leaves no trace in the
        // user's questions and notices.
        runTask(a.sync->upload(fixtureProject(kId, QStringLiteral("Первое устройство"))));
        CloudDevice& b = deviceWithKey(key);
        const auto mine = fixtureProject(kId, QStringLiteral("Второе устройство"));
        // This device stores a project with the same id but has never synced it. Its upload
        // therefore meets a revision 1 it does not know, which is the conflict.
        b.saveProjects({mine});

        Controller& controller = open(b, mine);
        user.conflicts = {c.answer};
        runTask(controller.upload());
        EXPECT_EQ(user.asked, QStringList{QStringLiteral("conflict 1")});
        EXPECT_EQ(user.downloaded, c.closes);
        if (c.closes) {
            EXPECT_TRUE(user.told(QStringLiteral("Проект обновлён из облака")));
        } else {
            EXPECT_TRUE(user.told(QStringLiteral("Проект выгружен в облако (ревизия 2)")));
            // Overwriting still names the revision it replaces: the base is 1 and the stored
            // result 2. The service can thus notice if yet another upload came in between.
            EXPECT_EQ(lastManifestPut()["baseRevision"], 1);
            EXPECT_TRUE(idle(controller));
        }
        EXPECT_EQ(cloudRecord(a, kId)->revision, c.cloudRevision);
        // QList::value yields a default-constructed project for an empty list, so a lost project
        // shows up as a wrong name instead of an access out of range.
        EXPECT_EQ(b.projects().value(0).name(), QString::fromUtf8(c.localName));
        restart();
    }
}

TEST_F(CloudSyncControllerTest, ADownloadReplacesItsProjectByIdWhateverIsSelectedOrShownThen) {
    for (const bool builderStays : {true, false}) {
        SCOPED_TRACE(builderStays ? "builder shown" : "builder gone");
        user = FakeUser();
        const QString key = newKey();
        CloudDevice& a = deviceWithKey(key);
        runTask(a.sync->upload(fixtureProject(kId, QStringLiteral("Облачная версия"))));
        CloudDevice& b = deviceWithKey(key);
        const auto stale = fixtureProject(kId, QStringLiteral("Локальная версия"));
        const auto other =
            fixtureProject(QStringLiteral("1714550000000009_project"), QStringLiteral("Другой"));
        b.saveProjects({stale, other});
        // The builder starts with its own copy of the list that is also on disk, so after the
        // download the two can differ.
        FakeBuilder builder({stale, other});
        builder.selected = stale.id();
        builder.attachTo(*b.work);

        Controller& c = open(b, stale);
        startFlow(c.download());
        // Closed while the download runs; then the user moves on.
        user.shown = false;
        builder.selected = other.id();
        // The owner goes while the download is under way, so the choice between the builder and
        // the device's storage has to be made when the project arrives, not when the download
        // starts.
        if (!builderStays) {
            builder.owner.reset();
        }
        // The recorded sync state serves as the sign of the end. The lists are read right after
        // it, so the test relies on the project being placed by the time that state is visible.
        ASSERT_TRUE(waitUntil([&] { return b.sync->loadState(kId).has_value(); }));
        const QList<ApiDocumentationProject> after = builderStays ? builder.projects : b.projects();
        // Still two projects, in their old order: the download replaced the entry with its id and
        // did not append a third.
        ASSERT_EQ(after.size(), 2);
        EXPECT_EQ(after[0].id(), kId);
        EXPECT_EQ(after[0].name(), QStringLiteral("Облачная версия"));
        EXPECT_EQ(after[1].name(), QStringLiteral("Другой"));
        // While the builder is shown the fake changes only its own list, so the stored copy keeps
        // the old name. With the builder gone the download writes to storage itself.
        EXPECT_EQ(b.projects().value(0).name(),
                  builderStays ? QStringLiteral("Локальная версия") : QStringLiteral("Облачная версия"));
        EXPECT_TRUE(user.notices.empty());
        EXPECT_FALSE(user.downloaded);
        restart();
    }
}

// The service hands back revision 1's manifest, under its own number or under a new one: the user
// is told, the local project stays, and once the service is honest again the true copy comes down.
TEST_F(CloudSyncControllerTest, AnOldCloudCopyIsRefusedAndTheLocalProjectStaysUntilTheTrueOneComes) {
    const QString key = newKey();
    CloudDevice& a = deviceWithKey(key);
    runTask(a.sync->upload(fixtureProject(kId, QStringLiteral("Ревизия 1"))));
    // Fetched before the second upload, because afterwards the service would return the manifest
    // of revision 2.
    const CloudManifest first = *runTask(a.api->getManifest(kId));
    CloudDevice& b = deviceWithKey(key);
    // The device downloads revision 1 and later revision 2, so its recorded state is 2. That
    // number is what the replayed manifests are measured against.
    runTask(b.work->download(kId, DownloadPlacement::upsert));
    runTask(a.sync->upload(fixtureProject(kId, QStringLiteral("Ревизия 2"))));
    runTask(b.work->download(kId, DownloadPlacement::upsert));
    // The edit has a name of its own under the same id, so a download that wrongly replaced the
    // project would be seen at once.
    const auto mine = fixtureProject(kId, QStringLiteral("Правка на этом устройстве"));
    b.saveProjects({mine});
    Controller& c = open(b, mine);
    EXPECT_EQ(c.cloud()->revision, 2);

    const struct {
        std::int64_t revision;
        QString told;
    } replays[] = {
        {1, QStringLiteral("В облаке устаревшая версия проекта (ревизия 1, а это устройство уже видело "
                           "ревизию 2). Локальный проект не изменён.")},
        {3, QStringLiteral("Облако выдаёт ревизию 1 проекта за ревизию 3. Локальный проект не изменён.")},
    };
    // Revision 1 is below the 2 already seen and is refused as outdated. Revision 3 would pass
    // that comparison, so it has to be refused by what the copy itself says: it was sealed as 1.
    for (const auto& replay : replays) {
        SCOPED_TRACE(replay.revision);
        user.notices.clear();
        CloudManifest stale = first;
        // Only the stated number is changed; the rest of the manifest stays that of revision 1.
        stale.ref.revision = replay.revision;
        answerManifestWith(kId, stale);
        runTask(c.download());
        ASSERT_EQ(user.notices.size(), 1u);
        EXPECT_EQ(user.notices[0], Notice(replay.told, Controller::NoticeKind::error));
        EXPECT_FALSE(user.downloaded);
        EXPECT_TRUE(idle(c));
        ASSERT_EQ(b.projects().size(), 1);
        EXPECT_EQ(b.projects()[0].name(), QStringLiteral("Правка на этом устройстве"));
        // A refused copy must not move the recorded revision. Had 3 been recorded, the true
        // revision 2 would count as outdated afterwards.
        EXPECT_EQ(b.sync->loadState(kId)->revision, 2);
    }

    // A null switch ends the scripted answers, so the next download reads what the service really
    // stores.
    s_service->setSwitches({{"syncAnswer", nullptr}});
    user.notices.clear();
    runTask(c.download());
    EXPECT_TRUE(user.told(QStringLiteral("Проект обновлён из облака")));
    EXPECT_TRUE(user.downloaded);
    ASSERT_EQ(b.projects().size(), 1);
    EXPECT_EQ(b.projects()[0].name(), QStringLiteral("Ревизия 2"));
}

TEST_F(CloudSyncControllerTest, ACopyOfAnotherKeyIsOfferedForDeletion) {
    CloudDevice& a = deviceWithKey(newKey());
    runTask(a.sync->upload(fixtureProject(kId, QStringLiteral("Магазин"))));
    CloudDevice& b = deviceWithKey(newKey());
    Controller& c = open(b, fixtureProject(kId, QStringLiteral("Магазин")));
    // The revision is known although this device's key cannot open the copy, so the download can
    // start and find out for itself.
    EXPECT_EQ(c.cloud()->revision, 1);
    user.yes = {true};
    runTask(c.download());
    EXPECT_EQ(user.asked, QStringList{QStringLiteral("delete undecryptable")});
    EXPECT_TRUE(user.told(QStringLiteral("Облачная копия удалена")));
    EXPECT_TRUE(idle(c));
    EXPECT_FALSE(c.cloud());
    // Asked through the first device as well, so the copy is gone from the service and not merely
    // from the second device's view.
    EXPECT_FALSE(cloudRecord(a, kId));
}

TEST_F(CloudSyncControllerTest, ForgettingTheKeyOffersToDeleteWhatItSealed) {
    for (const int cloudProjects : {3, 0}) {
        SCOPED_TRACE(cloudProjects);
        user = FakeUser();
        CloudDevice& d = deviceWithKey(newKey());
        for (int i = 0; i < cloudProjects; ++i) {
            // The digit before the suffix runs from 0 to 2, which makes three separate records.
            // None equals the id of the project opened below, so the offer names exactly 3.
            runTask(d.sync->upload(
                fixtureProject(QStringLiteral("17145500000000%1_project").arg(i), QStringLiteral("П"))));
        }
        Controller& c = open(d, fixtureProject(kId, QStringLiteral("Магазин")));
        user.keyAnswers = {Controller::KeyAnswer::forget};
        user.yes = {true, true};
        runTask(c.manageKey());
        QStringList expected{QStringLiteral("manage key"), QStringLiteral("forget")};
        if (cloudProjects > 0) {
            expected << QStringLiteral("delete 3 after forget");
            EXPECT_TRUE(user.told(QStringLiteral("Облачные копии удалены")));
        }
        EXPECT_EQ(user.asked, expected);
        EXPECT_TRUE(idle(c));
        EXPECT_FALSE(c.hasKey());
        EXPECT_FALSE(d.key());
        // The ids can be listed without a key, which makes this check possible after the key was
        // forgotten.
        EXPECT_TRUE(runTask(d.sync->listRemoteProjectIds()).isEmpty());
        restart();
    }
}

TEST_F(CloudSyncControllerTest, AnUploadGoesOnWhenTheDialogCloses) {
    CloudDevice& d = deviceWithKey(newKey());
    Controller& c = open(d, fixtureProject(kId, QStringLiteral("Магазин")));
    const auto uploaded = startFlow(c.upload());
    user.shown = false;
    // Waiting for the end of the flow comes first; an empty notice list checked earlier would
    // prove nothing about a notice still to come.
    ASSERT_TRUE(waitUntil([&] { return *uploaded; }));
    ASSERT_TRUE(waitUntil([&] { return d.sync->loadState(kId).has_value(); }));
    EXPECT_EQ(cloudRecord(d, kId)->revision, 1);
    EXPECT_TRUE(user.notices.empty());
}

TEST_F(CloudSyncControllerTest, TheCheckAfterASetupCountsOnlyCopiesTheNewKeyCannotOpen) {
    const QString first = newKey();
    const QString second = newKey();
    const QString unreachable = seedCopiesOfTwoKeysOneUnreachable(first, second);

    CloudDevice& b = device();
    Controller& c = open(b, fixtureProject(kId, QStringLiteral("Магазин")));
    SyncService* sync = b.sync.get();
    // The fake setup imports the key itself, as the prompt's contract asks, and hands back what
    // the import returned. The key is captured by value and the service by pointer; the closure
    // lives in the fake user until the flow is over.
    user.setUpKey = [sync, first](bool) -> QCoro::Task<std::optional<QString>> {
        co_return co_await sync->importKey(first);
    };
    user.yes = {true};
    runTask(c.setUpKey());
    // The count is 1: the copy that could not be fetched is not taken for one of another key, as
    // failing to read it says nothing about its key.
    EXPECT_EQ(user.asked,
              (QStringList{QStringLiteral("set up key"), QStringLiteral("delete 1 of another key")}));
    EXPECT_TRUE(user.told(QStringLiteral("Облачные копии удалены. Можно загрузить проекты заново.")));
    EXPECT_TRUE(idle(c));
    EXPECT_TRUE(c.hasKey());
    s_service->setSwitches({{"syncAnswer", nullptr}});
    QStringList left = runTask(b.sync->listRemoteProjectIds());
    // Sorted so that the comparison does not depend on the order in which the service lists the
    // ids.
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("1714550000000001_project"), unreachable}));
}

TEST_F(CloudSyncControllerTest, AFlowStopsWhenItsControllerGoes) {
    CloudDevice& d = deviceWithKey(newKey());
    Controller& c = open(d, fixtureProject(kId, QStringLiteral("Магазин")));
    const auto uploaded = startFlow(c.upload());
    // Destroys the controller in the middle of its upload. The reference c dangles from here on,
    // so the checks below use only the flag, the device and the fake user.
    m_controllers.clear();
    // The detached flow must come to an end without its controller; one that stayed suspended
    // forever would fail here.
    ASSERT_TRUE(waitUntil([&] { return *uploaded; }));
    EXPECT_EQ(cloudRecord(d, kId)->revision, 1) << "the upload itself ran to its end";
    EXPECT_TRUE(user.notices.empty());
}

} // namespace
