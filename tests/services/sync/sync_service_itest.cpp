// The sync service against the local service: devices with their own preferences and secure
// stores sharing one account and one key.

#include "platform/stores/memory_secure_store.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_service.h"
#include "support/event_loop.h"
#include "sync_test_env.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Runs the sync service's uploads, downloads and listings against a real local service shared by
// the whole suite. A Device joins in-memory stores, an API client and a SyncService, and the
// fixture hands out several of them under one account and one key. Tests drive the coroutines to
// completion with runTask, then judge them by three things: the returned revision, the requests
// the service recorded since the last mark, and the records the device holds. Older or false cloud
// answers are staged by queuing a canned answer just before the call that is to receive it, so
// that order matters. The raw helpers bypass SyncService to put manifests in the cloud that it
// would not write itself.
ApiDocumentationProject fixtureProject() {
    QFile file(QStringLiteral(VELMORA_FIXTURES_DIR "/api_docs/project_full.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The view borrows the bytes of text, which therefore has to stay alive until the parse
    // returns.
    return ApiDocumentationProject::fromJson(parseJson(std::string_view(text.constData(), text.size())));
}

using RequestEdit = void (*)(ApiRequestDefinition::Fields&);

// Works on a copy of the request list and returns a new project, so the caller's project keeps its
// old content and can be compared later. The index is not checked and must lie within the list.
ApiDocumentationProject withRequest(const ApiDocumentationProject& project, int index, RequestEdit edit) {
    auto requests = project.requests();
    requests[index] = requests[index].copyWith(edit);
    return project.copyWith([&](auto& f) { f.requests = requests; });
}

// One installation of the program: its own preferences and secure store.
struct Device {
    // The members are built in the order of their declaration, so both stores and the API client
    // exist before the service takes their addresses. Destruction runs the other way, and the
    // service goes first. Because it keeps plain pointers into this object, a Device must stay
    // where it was built, which is why the fixture hands it out through a unique_ptr.
    Device(QNetworkAccessManager& network, DevService& service, const QString& token)
        : api(makeSyncApi(network, service, {QString(), token})),
          sync(std::make_unique<SyncService>(SyncService::Dependencies{api.get(), &prefs, &secure})) {}
    MemoryPreferences prefs;
    MemorySecureStore secure;
    std::unique_ptr<SyncApi> api;
    std::unique_ptr<SyncService> sync;
};

// Makes the callback that a download gives its project to. The slot is held by plain pointer and
// must outlive the download; a slot still empty afterwards shows that nothing was handed over.
SyncService::ProjectSink storeInto(std::optional<ApiDocumentationProject>* slot) {
    return [slot](ApiDocumentationProject project) -> QCoro::Task<void> {
        *slot = std::move(project);
        // There is nothing to wait for, but this keyword is what makes the lambda a coroutine that
        // can return a Task.
        co_return;
    };
}

// The service process is shared by the suite, while the account, the key and device A are made
// anew for each test. Isolation thus rests on the owner name, not on clearing the service.
class SyncServiceTest : public ::testing::Test {
protected:
    // Stops the service once, after the last test, because restarting it for each test is not
    // needed when the accounts differ.
    static void TearDownTestSuite() { s_service.stop(); }
    // The order counts: the token must exist before device A is built from it, and the key must
    // exist before deviceWithKey can import it. The final mark hides whatever was recorded before
    // the test body starts.
    void SetUp() override {
        ASSERT_TRUE(s_service.ready());
        // The counter grows across the suite, so the first test works as owner-1 and the next as
        // owner-2, and neither sees the projects of the other.
        m_token = mintSyncToken(*s_service, QStringLiteral("owner-%1").arg(++s_users));
        m_a = device();
        m_key = runTask(m_a->sync->createKey(std::vector<int>(96, 1)));
        markRequests();
    }
    // Gives a further installation on the same account, with empty stores and no key.
    std::unique_ptr<Device> device() { return std::make_unique<Device>(m_network, *s_service, m_token); }
    // The new device shares account and key with A but has no states, so it stands for a second
    // machine that has yet to download anything.
    std::unique_ptr<Device> deviceWithKey() {
        auto d = device();
        runTask(d->sync->importKey(m_key));
        return d;
    }

    // The sync requests the service received since the last mark: {method, path, body}.
    void markRequests() { m_mark = allBodies().size(); }
    // Fetches the whole log the service has recorded, over all tests so far. The mark is an index
    // into this list, so it holds only as long as the list just grows.
    Json allBodies() { return s_service->get(QStringLiteral("/__test/sync-bodies")).json()["bodies"]; }
    std::vector<Json> requestsSinceMark() {
        const Json all = allBodies();
        // With 4 entries at the mark and 11 now, the last 7 are returned. A mark greater than the
        // size would start past the end.
        return std::vector<Json>(all.begin() + static_cast<std::ptrdiff_t>(m_mark), all.end());
    }
    // Counts uploads of request contents. A manifest upload is also a PUT, but its path has no
    // objects part, so it stays out of the count.
    int objectPuts(const std::vector<Json>& requests) {
        return static_cast<int>(std::count_if(requests.begin(), requests.end(), [](const Json& r) {
            return r.value("method", "") == "PUT" &&
                   r.value("path", "").find("/objects/") != std::string::npos;
        }));
    }
    // Returns the body of the first manifest upload in the list, so a test that uploads twice has
    // to set a mark in between to see the second. With none it records a failure and returns an
    // empty object, which lets the caller go on in a test already marked as failed.
    Json manifestPut(const std::vector<Json>& requests) {
        for (const Json& r : requests) {
            if (r.value("method", "") == "PUT" && r.value("path", "").ends_with("/manifest")) {
                return parseJson(r.value("body", ""));
            }
        }
        ADD_FAILURE() << "no manifest was sent";
        return Json::object();
    }

    static inline SharedDevService s_service;
    static inline int s_users = 0;
    // Declared before m_a so that it is destroyed after it: the device's API client works through
    // this manager.
    QNetworkAccessManager m_network;
    QString m_token;
    QString m_key;
    std::unique_ptr<Device> m_a;
    size_t m_mark = 0;
};

// Follows four uploads of one project. The first sends all six requests, the second, unchanged,
// sends the manifest alone, and the last two send the single request that was edited. The
// revisions run 1, 2, 3, 4, with each manifest based on the one before.
TEST_F(SyncServiceTest, UploadSendsOnlyTheRequestsThatChanged) {
    auto project = fixtureProject();
    const QString id = project.id();
    // A local state that the cloud knows nothing of is not trusted.
    m_a->prefs.setString(SyncService::kStatePrefix + id, QStringLiteral(R"({"revision":5,"hashes":{}})"));
    // The planted state claims revision 5, yet the cloud has no such project. The upload therefore
    // starts from base 0 and ends at revision 1, not 6.
    EXPECT_EQ(runTask(m_a->sync->upload(project)), (CloudProjectRef{id, 1}));
    auto sent = requestsSinceMark();
    EXPECT_EQ(objectPuts(sent), 6);
    Json manifest = manifestPut(sent);
    EXPECT_EQ(manifest["baseRevision"], 0);
    EXPECT_EQ(manifest["keepObjects"].size(), 6u);

    const auto state = m_a->sync->loadState(id);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->revision, 1);
    EXPECT_EQ(state->requestIds().size(), 6);
    QStringList hashes;
    for (int i = 0; i < project.requests().size(); ++i) {
        const auto& r = project.requests()[i];
        EXPECT_EQ(state->requestIds()[i], r.id());
        // The hash is computed from the project id, the request id and the content. The state and
        // the manifest must both carry it in request order, since later uploads compare against it
        // to decide what to send.
        const QString hash = SyncCrypto::requestHash(id, r.id(), r.toJson());
        EXPECT_EQ(state->hashOf(r.id()), hash);
        EXPECT_EQ(manifest["keepObjects"][i], hash.toStdString());
        hashes << QStringLiteral("\"%1\":\"%2\"").arg(r.id(), hash);
    }
    // Compares the stored text itself and not a parsed form, so the order of the members and the
    // lack of spaces are part of what is held fixed.
    EXPECT_EQ(*m_a->prefs.getString(SyncService::kStatePrefix + id),
              QStringLiteral("{\"revision\":1,\"manifest\":\"%1\",\"hashes\":{").arg(state->manifest) +
                  hashes.join(u',') + QStringLiteral("}}"));
    // The manifest seals the revision it is to become and what it replaces (nothing, at first).
    const QByteArray key = *SyncCrypto::decodeKey(m_key);
    // Opens the envelope of a recorded upload with the shared key. The associated data is derived
    // from the project id, so it has to be made from the same id as when the envelope was sealed.
    const auto sealedOf = [&](const Json& put) {
        return SyncCrypto::decryptJson(QString::fromStdString(put["envelope"].get<std::string>()), key,
                                       SyncCrypto::manifestAad(id))["sealed"];
    };
    // The sealed revision is the base plus one, here 0 + 1, and it lies inside the encrypted text
    // where the service cannot change it.
    EXPECT_EQ(sealedOf(manifest), (Json{{"replaces", ""}, {"revision", 1}}));
    // The state keeps the digest of the envelope just sent. The next upload names that digest as
    // the manifest it replaces, which links the copies into a chain.
    EXPECT_EQ(state->manifest, SyncCrypto::envelopeDigest(QString::fromStdString(manifest["envelope"])));

    markRequests();
    EXPECT_EQ(runTask(m_a->sync->upload(project)).revision, 2);
    sent = requestsSinceMark();
    // The hashes in the state match all six requests, so no content travels again.
    EXPECT_EQ(objectPuts(sent), 0);
    EXPECT_EQ(manifestPut(sent)["baseRevision"], 1);
    // The state was loaded before the second upload and is a copy, so it still holds the digest of
    // the first manifest, the one expected here.
    EXPECT_EQ(sealedOf(manifestPut(sent)),
              (Json{{"replaces", state->manifest.toStdString()}, {"revision", 2}}));

    const std::pair<const char*, RequestEdit> edits[] = {
        {"description edited", [](auto& f) { f.description = QStringLiteral("Новое описание"); }},
        {"name edited", [](auto& f) { f.name = QStringLiteral("Переименованный запрос"); }},
    };
    // Two uploads are done, so the first pass expects revision 3 with base 2 and the second
    // expects 4 with base 3.
    std::int64_t revision = 2;
    for (const auto& [name, change] : edits) {
        // The edits build on each other, and both touch request 3. The second pass still sends one
        // object because the state already knows the hash left by the first.
        project = withRequest(project, 3, change);
        markRequests();
        EXPECT_EQ(runTask(m_a->sync->upload(project)).revision, ++revision) << name;
        sent = requestsSinceMark();
        EXPECT_EQ(objectPuts(sent), 1) << name;
        EXPECT_EQ(manifestPut(sent)["baseRevision"], revision - 1) << name;
    }
}

// Device B downloads what A uploaded and must end up with the same project and the same state.
// Device C fails while storing and must end up with no state.
TEST_F(SyncServiceTest, DownloadRebuildsTheProjectAndRecordsTheStateOnlyOnceStored) {
    const auto project = fixtureProject();
    runTask(m_a->sync->upload(project));

    auto b = deviceWithKey();
    std::optional<ApiDocumentationProject> stored;
    // Starts as true, so that it can turn false only when the sink has run and found no state.
    bool stateDuringStore = true;
    SyncService* syncB = b->sync.get();
    const auto result = runTask(syncB->download(project.id(),
                                                [&stored, &stateDuringStore, syncB, id = project.id()](
                                                    ApiDocumentationProject p) -> QCoro::Task<void> {
                                                    // Looks into the preferences in the middle of the
                                                    // download. A state written before this point would
                                                    // survive a failed store, and a later upload would
                                                    // then build on a copy this device does not have.
                                                    stateDuringStore = syncB->loadState(id).has_value();
                                                    stored = std::move(p);
                                                    co_return;
                                                }));
    ASSERT_TRUE(stored.has_value());
    // Plaintexts are canonical, so only the order of members may differ from the original.
    EXPECT_FALSE(stateDuringStore) << "the state was recorded before the project was stored";
    EXPECT_EQ(canonicalJson(stored->toJson()), canonicalJson(project.toJson()));
    EXPECT_EQ(canonicalJson(result.toJson()), canonicalJson(project.toJson()));
    // Equal states mean the same revision, manifest digest and hashes. That is what lets B's
    // upload at the end send no objects.
    EXPECT_EQ(b->sync->loadState(project.id()), m_a->sync->loadState(project.id()));

    auto c = deviceWithKey();
    EXPECT_THROW(runTask(c->sync->download(project.id(),
                                           [](ApiDocumentationProject) -> QCoro::Task<void> {
                                               throw std::runtime_error("disk full");
                                               // The throw ends the body before this line, but
                                               // without a co_return the lambda would be a plain
                                               // function, and the error would leave the call
                                               // itself instead of travelling in the task.
                                               co_return;
                                           })),
                 std::runtime_error);
    EXPECT_FALSE(c->sync->loadState(project.id()).has_value()) << "a project not stored leaves no state";

    // An unchanged upload from the device that downloaded sends nothing but the manifest.
    markRequests();
    EXPECT_EQ(runTask(b->sync->upload(*stored)).revision, 2);
    EXPECT_EQ(objectPuts(requestsSinceMark()), 0);
}

// A uploads revision 1, B builds revision 2 on it, and A then tries to upload its own edit. The
// plain upload must stop at the conflict, and the forced one must write a complete revision 3.
TEST_F(SyncServiceTest, AForcedUploadAfterAnotherDevicesUploadKeepsTheCloudCopyWhole) {
    auto project = fixtureProject();
    runTask(m_a->sync->upload(project));
    auto b = deviceWithKey();
    std::optional<ApiDocumentationProject> onB;
    runTask(b->sync->download(project.id(), storeInto(&onB)));
    // B changes request 0: its manifest no longer keeps the object A uploaded for it.
    runTask(b->sync->upload(
        withRequest(*onB, 0, [](auto& f) { f.description = QStringLiteral("с устройства B"); })));

    // A edits its own copy, which knows nothing of B's change to request 0, so the two devices
    // have now drifted apart.
    project = withRequest(project, 1, [](auto& f) { f.description = QStringLiteral("с устройства A"); });
    try {
        runTask(m_a->sync->upload(project));
        // ADD_FAILURE does not throw, and it is reached only when the upload came back without the
        // expected exception.
        ADD_FAILURE() << "the cloud's newer revision went unnoticed";
    } catch (const SyncConflictException& e) {
        EXPECT_EQ(e.revision(), 2);
        EXPECT_EQ(e.text(), QStringLiteral("На сервере более новая версия (ревизия 2)"));
    }
    markRequests();
    // The second argument forces the upload. It takes the cloud's revision 2 as its base instead
    // of A's 1, so the result is 3.
    EXPECT_EQ(runTask(m_a->sync->upload(project, true)).revision, 3);
    const auto sent = requestsSinceMark();
    EXPECT_EQ(manifestPut(sent)["baseRevision"], 2);
    // Going by its own hashes, A would send request 1 alone and take the object of request 0 as
    // present, although revision 2 stopped keeping it. The download on C below would then miss
    // that object.
    EXPECT_EQ(objectPuts(sent), 6) << "this device's hashes describe revision 1, not the cloud's 2";

    auto c = deviceWithKey();
    std::optional<ApiDocumentationProject> onC;
    runTask(c->sync->download(project.id(), storeInto(&onC)));
    ASSERT_TRUE(onC.has_value());
    // C holds nothing beforehand, so an equal project proves that every object named by the
    // manifest is in the cloud. B's change to request 0 is gone, as a forced upload replaces the
    // copy and merges nothing.
    EXPECT_EQ(canonicalJson(onC->toJson()), canonicalJson(project.toJson()));

    // A new key forgets every state: everything again with base 0, then the forced upload
    // carries the cloud's revision.
    runTask(m_a->sync->importKey(SyncCrypto::formatKeyForDisplay(m_key)));
    markRequests();
    EXPECT_THROW(runTask(m_a->sync->upload(project)), SyncConflictException);
    auto again = requestsSinceMark();
    // The objects go up before the manifest, so all six are sent even though the manifest with
    // base 0 is then refused.
    EXPECT_EQ(objectPuts(again), 6);
    EXPECT_EQ(manifestPut(again)["baseRevision"], 0);
    markRequests();
    EXPECT_EQ(runTask(m_a->sync->upload(project, true)).revision, 4);
    EXPECT_EQ(manifestPut(requestsSinceMark())["baseRevision"], 3);
}

// The service answers a manifest request with this manifest's envelope under the given revision.
void answerManifestWith(DevService& service, const QString& projectId, const CloudManifest& kept,
                        std::int64_t revision) {
    const QString path = QStringLiteral("/sync/projects/") + projectId + QStringLiteral("/manifest");
    // The revision comes from the argument while the envelope is passed on untouched, so the
    // stated number can differ from the one sealed inside.
    const Json answer = {{"project",
                          {{"projectId", projectId.toStdString()},
                           {"revision", revision},
                           {"envelope", kept.envelope.toStdString()}}}};
    // One matching request uses the answer up, so a second download reaches the true manifest
    // again. The match is by path alone.
    cannedSyncAnswer(service, 200, QByteArray::fromStdString(writeJson(answer)),
                     {{"path", path.toStdString()}});
}

// Seals and stores a manifest by hand, as a client with the key could.
void putRawManifest(SyncApi& api, const QString& key, const QString& projectId, const Json& plain,
                    QStringList keep) {
    // The base must be the cloud's present revision or the service would refuse the manifest. A
    // project it does not know yet starts from 0.
    const auto ref = runTask(api.getProject(projectId));
    const QString envelope =
        SyncCrypto::encryptJson(plain, *SyncCrypto::decodeKey(key), SyncCrypto::manifestAad(projectId));
    runTask(api.putManifest(projectId, ref ? ref->revision : 0, envelope, keep));
}

// Uploads a project as an earlier version did: its manifest seals no revision.
void uploadWithoutSealedRevision(SyncApi& api, const QString& key, const ApiDocumentationProject& project) {
    const QByteArray bytes = *SyncCrypto::decodeKey(key);
    Json entries = Json::array();
    QStringList keep;
    for (const ApiRequestDefinition& r : project.requests()) {
        const QString hash = SyncCrypto::requestHash(project.id(), r.id(), r.toJson());
        // Objects are stored under their hash and sealed with associated data made from the
        // project id and that hash. The same formulas must be used here as in the sync service, or
        // a download could not open them. They go up before the manifest that names them.
        runTask(api.putObject(
            project.id(), hash,
            SyncCrypto::encryptJson(r.toJson(), bytes, SyncCrypto::requestAad(project.id(), hash))));
        entries.push_back({{"id", r.id().toStdString()}, {"hash", hash.toStdString()}});
        keep << hash;
    }
    // The plain text has no sealed member, and this is the one thing that sets it apart from a
    // manifest with a bound revision.
    putRawManifest(api, key, project.id(),
                   {{"v", 1}, {"project", SyncService::projectMeta(project)}, {"requests", entries}}, keep);
}

// What a device holds of a project, to tell that a refused download changed nothing.
struct Held {
    std::optional<SyncState> state;
    SeenEnvelopes seen;
    std::optional<NewestRevision> newest;
    // Compares all three records together, so a change in just one of them makes the before and
    // after values differ.
    bool operator==(const Held&) const = default;
};
// Returns copies, so the result stays as it was while the device goes on working.
Held heldBy(const SyncService& sync, const QString& id) {
    return {sync.loadState(id), sync.seenEnvelopes(id), sync.newestRevision(id)};
}

// A manifest of an earlier version binds no revision, so a service can answer a download with
// one it kept, under its old number or under a new one; the manifests this device opened are the
// only check.
TEST_F(SyncServiceTest, AnOldManifestWithoutASealedRevisionIsRefusedUnderItsOwnNumberOrANewOne) {
    const auto project = fixtureProject();
    uploadWithoutSealedRevision(*m_a->api, m_key, project);
    // Keeps the first envelope aside, to be played back later as if the service had held on to it.
    const CloudManifest first = *runTask(m_a->api->getManifest(project.id()));
    auto b = deviceWithKey();
    std::optional<ApiDocumentationProject> onB;
    runTask(b->sync->download(project.id(), storeInto(&onB)));
    uploadWithoutSealedRevision(*m_a->api, m_key, withRequest(project, 0, [](auto& f) {
        f.description = QStringLiteral("ревизия 2");
    }));
    runTask(b->sync->download(project.id(), storeInto(&onB)));
    const Held before = heldBy(*b->sync, project.id());
    ASSERT_EQ(before.state->revision, 2);
    // Each opened manifest left its digest, one for revision 1 and one for revision 2. The second
    // refusal below depends on the first of them.
    ASSERT_EQ(before.seen.digests().size(), 2);

    // Under its own number the old manifest gives itself away: 1 is lower than the 2 this device
    // has already seen.
    answerManifestWith(*s_service, project.id(), first, 1);
    std::optional<ApiDocumentationProject> sink;
    try {
        runTask(b->sync->download(project.id(), storeInto(&sink)));
        ADD_FAILURE() << "the older copy was applied";
    } catch (const SyncOutdatedCopyException& e) {
        EXPECT_EQ(e.text(), QStringLiteral("В облаке устаревшая версия проекта (ревизия 1, а это "
                                           "устройство уже видело ревизию 2). Локальный проект не "
                                           "изменён."));
    }
    // Now the number 3 looks newer than 2, so comparing revisions would let it through. The digest
    // is what tells: this envelope was first seen as revision 1.
    answerManifestWith(*s_service, project.id(), first, 3);
    try {
        runTask(b->sync->download(project.id(), storeInto(&sink)));
        ADD_FAILURE() << "the older copy under a new number was applied";
    } catch (const SyncReplayedCopyException& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Облако выдаёт старую версию проекта за новую (ревизия 3, а это "
                                           "устройство уже видело её как ревизию 1). Локальный проект не "
                                           "изменён."));
    }
    EXPECT_FALSE(sink.has_value()) << "nothing was handed over to be stored";
    EXPECT_EQ(heldBy(*b->sync, project.id()), before);

    // Both staged answers are used up, so this download gets the true revision 2. The refusals
    // must not have blocked it.
    runTask(b->sync->download(project.id(), storeInto(&sink)));
    ASSERT_TRUE(sink.has_value());
    EXPECT_EQ(sink->requests()[0].description(), QStringLiteral("ревизия 2"));
    // The next upload seals its revision, and replaces the copy the device opened.
    EXPECT_EQ(runTask(b->sync->upload(*sink)).revision, 3);
}

// Another device wrote revisions 2 and 3; the service hands this device an older one under a
// number it does not seal, or under its own number once this device holds a newer one. Each lie
// is refused with both revisions named and changes nothing here; the true newest copy comes down
// once the service is honest, also after a thousand syncs since the old copy.
TEST_F(SyncServiceTest, ACopySealedUnderAnotherRevisionIsRefusedAndTheNewestStillComesDown) {
    const QString id = QStringLiteral("p-sealed");
    // The projects have no requests, so an upload carries a manifest and no objects, which keeps
    // the long loop below cheap.
    const auto version = [&](const QString& name) {
        return ApiDocumentationProject::fromJson({{"id", id.toStdString()}, {"name", name.toStdString()}});
    };
    runTask(m_a->sync->upload(version(QStringLiteral("version-one"))));
    auto b = deviceWithKey();
    std::optional<ApiDocumentationProject> onB;
    runTask(b->sync->download(id, storeInto(&onB)));
    runTask(m_a->sync->upload(version(QStringLiteral("version-two"))));
    const CloudManifest second = *runTask(m_a->api->getManifest(id));
    runTask(m_a->sync->upload(version(QStringLiteral("version-three"))));

    // Stages revision 2's manifest under the given label, expects the download to fail with the
    // given text, and compares the device's records before and after. The catch takes the common
    // base type, so the same helper serves both kinds of refusal, and the text tells them apart.
    const auto refused = [&](std::int64_t label, const QString& text) {
        SCOPED_TRACE(label);
        const Held before = heldBy(*b->sync, id);
        answerManifestWith(*s_service, id, second, label);
        std::optional<ApiDocumentationProject> sink;
        try {
            runTask(b->sync->download(id, storeInto(&sink)));
            ADD_FAILURE() << "revision 2 was applied under " << label;
        } catch (const SyncError& e) {
            EXPECT_EQ(e.text(), text);
        }
        EXPECT_FALSE(sink.has_value());
        EXPECT_EQ(heldBy(*b->sync, id), before);
    };
    // Downloads with no staged answer. Both the state and the separately kept newest revision must
    // arrive at the given number.
    const auto newestComesDown = [&](std::int64_t revision, const QString& name) {
        std::optional<ApiDocumentationProject> sink;
        runTask(b->sync->download(id, storeInto(&sink)));
        ASSERT_TRUE(sink.has_value());
        EXPECT_EQ(sink->name(), name);
        EXPECT_EQ(b->sync->loadState(id)->revision, revision);
        EXPECT_EQ(b->sync->newestRevision(id)->revision, revision);
    };
    const QString mislabelled =
        QStringLiteral("Облако выдаёт ревизию 2 проекта за ревизию %1. Локальный проект не изменён.");
    const QString outdated = QStringLiteral(
        "В облаке устаревшая версия проекта (ревизия 2, а это устройство уже видело ревизию %1). Локальный "
        "проект не изменён.");

    // B holds revision 1, so neither 3 nor 4 is too old for it. What betrays the copy is the 2
    // sealed inside.
    refused(3, mislabelled.arg(3));
    refused(4, mislabelled.arg(4));
    newestComesDown(3, QStringLiteral("version-three"));
    // Here the label agrees with the seal, so the copy is genuine. It is refused because B has
    // meanwhile taken revision 3.
    refused(2, outdated.arg(3));

    // The names keep step with the revisions: the first pass writes version-4 as revision 4, the
    // last writes version-1003 as revision 1003.
    for (int sync = 0; sync < 1000; ++sync) {
        runTask(m_a->sync->upload(version(QStringLiteral("version-%1").arg(4 + sync))));
    }
    newestComesDown(1003, QStringLiteral("version-1003"));
    // The copy is caught by its seal, so it does not matter how many revisions have passed or that
    // B never opened this manifest.
    refused(1004, mislabelled.arg(1004));
    refused(2, outdated.arg(1003));
    // A key imported again forgets the states, not the newest revision seen under that key.
    runTask(b->sync->importKey(m_key));
    refused(2, outdated.arg(1003));
    newestComesDown(1003, QStringLiteral("version-1003"));
}

// An upload answered with a revision the service did not store: the device holds the revision
// it sealed, so another device's true copy of that revision still comes down and is not written
// over.
TEST_F(SyncServiceTest, ALyingUploadAnswerIsOnlyTheServicesWord) {
    const auto project = fixtureProject();
    const QString id = project.id();
    runTask(m_a->sync->upload(project));
    auto b = deviceWithKey();
    std::optional<ApiDocumentationProject> onB;
    runTask(b->sync->download(id, storeInto(&onB)));
    runTask(m_a->sync->upload(project.copyWith([](auto& f) { f.name = QStringLiteral("с устройства A"); })));

    const Json lie = {{"project", {{"projectId", id.toStdString()}, {"revision", 1000}}}};
    // The method is part of the match, so that reading the manifest under the same path still
    // reaches the real service.
    cannedSyncAnswer(*s_service, 200, QByteArray::fromStdString(writeJson(lie)),
                     {{"path", "/sync/projects/" + id.toStdString() + "/manifest"}, {"method", "PUT"}});
    const auto mine = onB->copyWith([](auto& f) { f.name = QStringLiteral("с устройства B"); });
    const UploadedCopy answered = runTask(b->sync->upload(mine));
    // B held revision 1 and so sealed 2. The number in the answer is reported separately and does
    // not enter the state.
    EXPECT_EQ(answered.revision, 2) << "the revision it sealed";
    EXPECT_EQ(answered.claimedRevision, 1000);
    EXPECT_EQ(b->sync->loadState(id)->revision, 2);
    EXPECT_EQ(runTask(b->sync->cloudRecord(id))->revision, 2) << "nothing was stored";

    // The cloud holds another copy under the revision this device wrote: not written over.
    markRequests();
    // Both sides say revision 2, B for its own copy and the cloud for A's. Comparing the numbers
    // alone would find nothing wrong and let A's copy be overwritten.
    EXPECT_THROW(runTask(b->sync->upload(mine)), SyncConflictException);
    EXPECT_EQ(objectPuts(requestsSinceMark()), 0);
    std::optional<ApiDocumentationProject> sink;
    runTask(b->sync->download(id, storeInto(&sink)));
    ASSERT_TRUE(sink.has_value());
    // A state at revision 2 must not keep out another copy of revision 2, or B could not get past
    // the conflict.
    EXPECT_EQ(sink->name(), QStringLiteral("с устройства A"));
    EXPECT_EQ(b->sync->loadState(id)->revision, 2);
    // B has now opened A's copy, so its upload replaces that one and is accepted as revision 3.
    EXPECT_EQ(runTask(b->sync->upload(*sink)).revision, 3);
}

// Revisions that the service only states, in its record, a listing or a refused upload, are not
// authenticated by anything: none of them moves what this device holds, so none of them can shut
// out the true copy.
TEST_F(SyncServiceTest, NumbersTheServiceOnlyStatesMoveNothing) {
    const auto project = fixtureProject();
    const QString id = project.id();
    const std::string projectPath = "/sync/projects/" + id.toStdString();
    runTask(m_a->sync->upload(project));
    auto b = deviceWithKey();
    std::optional<ApiDocumentationProject> onB;
    runTask(b->sync->download(id, storeInto(&onB)));
    runTask(m_a->sync->upload(
        withRequest(project, 0, [](auto& f) { f.description = QStringLiteral("ревизия 2"); })));
    const CloudManifest second = *runTask(m_a->api->getManifest(id));
    const Held before = heldBy(*b->sync, id);

    const Json lyingRecord = {{"project", {{"projectId", id.toStdString()}, {"revision", 9}}}};
    const Json lyingList = {{"projects", Json::array({{{"projectId", id.toStdString()}, {"revision", 9}}})}};
    const struct {
        const char* name;
        // Holds the staging of one false answer together with the call that receives it. The
        // lambdas capture by reference and run later, inside the loop.
        std::function<void()> lie;
    } lies[] = {
        {"the cloud's record says 9",
         [&] {
             cannedSyncAnswer(*s_service, 200, QByteArray::fromStdString(writeJson(lyingRecord)),
                              {{"path", projectPath}});
             // The false number does reach the caller, who may show it. The loop then verifies
             // that it went no further.
             EXPECT_EQ(runTask(b->sync->cloudRecord(id))->revision, 9);
         }},
        {"the listing says 9",
         [&] {
             cannedSyncAnswer(*s_service, 200, QByteArray::fromStdString(writeJson(lyingList)),
                              {{"path", "/sync/projects"}});
             EXPECT_EQ(runTask(b->sync->listRemoteProjects()).value(0).ref.revision, 9);
             // The first listing used up the staged answer, so it is queued again for the second
             // kind of listing.
             cannedSyncAnswer(*s_service, 200, QByteArray::fromStdString(writeJson(lyingList)),
                              {{"path", "/sync/projects"}});
             EXPECT_EQ(runTask(b->sync->listRemoteProjectIds()), QStringList{id});
         }},
        {"the listing opens revision 2's manifest labelled 1",
         [&] {
             // A listing opens the manifest to read the name. It must not record the envelope as
             // seen, nor take over the number 1.
             answerManifestWith(*s_service, id, second, 1);
             EXPECT_EQ(runTask(b->sync->listRemoteProjects()).value(0).name, project.name());
         }},
        {"an upload is refused at 9",
         [&] {
             cannedSyncAnswer(*s_service, 409, R"({"msg":"Конфликт ревизий","revision":9})",
                              {{"path", projectPath + "/manifest"}, {"method", "PUT"}});
             EXPECT_THROW(runTask(b->sync->upload(*onB)), SyncConflictException);
         }},
    };
    for (const auto& l : lies) {
        SCOPED_TRACE(l.name);
        l.lie();
        // The snapshot dates from before the first lie, so a change made by an earlier case would
        // also show up in the later ones.
        EXPECT_EQ(heldBy(*b->sync, id), before);
    }
    std::optional<ApiDocumentationProject> sink;
    // Had one of the lies raised the newest revision to 9, the true revision 2 would now be
    // refused as outdated.
    runTask(b->sync->download(id, storeInto(&sink)));
    ASSERT_TRUE(sink.has_value());
    EXPECT_EQ(sink->requests()[0].description(), QStringLiteral("ревизия 2"));
    EXPECT_EQ(b->sync->loadState(id)->revision, 2);
}

// Goes through a project the cloud lacks, a manifest with damaged entries, one naming an object
// that is not there, one of the wrong shape, and a device with another key. Damaged entries are
// passed over; the other cases fail the download.
TEST_F(SyncServiceTest, DownloadFailuresLeaveNoState) {
    auto b = deviceWithKey();
    std::optional<ApiDocumentationProject> sink;
    try {
        runTask(b->sync->download(QStringLiteral("nowhere"), storeInto(&sink)));
        ADD_FAILURE();
    } catch (const SyncApiException& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Проект не найден в облаке"));
        EXPECT_EQ(e.statusCode(), 404);
    }

    const auto project = fixtureProject();
    runTask(m_a->sync->upload(project));
    const auto& r0 = project.requests()[0];
    // The upload above stored this object, so the handmade manifests can refer to it and still
    // have one request that loads.
    const QString h0 = SyncCrypto::requestHash(project.id(), r0.id(), r0.toJson());
    const Json meta = SyncService::projectMeta(project);

    // Entries without an id or a hash are skipped; the others still come down.
    putRawManifest(
        *m_a->api, m_key, project.id(),
        {{"v", 1},
         {"project", meta},
         {"requests", Json::array({Json{{"id", ""}, {"hash", h0.toStdString()}}, Json{{"hash", "x"}},
                                   Json{{"id", "lonely"}}, 5,
                                   Json{{"id", r0.id().toStdString()}, {"hash", h0.toStdString()}}})}},
        {h0});
    // Of the five entries, one has an empty id, one has no id, one has no hash and one is a
    // number. The last is complete, so one request remains.
    const auto partial = runTask(b->sync->download(project.id(), storeInto(&sink)));
    ASSERT_EQ(partial.requests().size(), 1);
    EXPECT_EQ(canonicalJson(partial.requests()[0].toJson()), canonicalJson(r0.toJson()));

    auto c = deviceWithKey();
    // The second entry is well formed but points to a hash nothing was stored under. In contrast
    // to a damaged entry, this fails the whole download, even though the first request could be
    // loaded.
    putRawManifest(*m_a->api, m_key, project.id(),
                   {{"v", 1},
                    {"project", meta},
                    {"requests", Json::array({Json{{"id", r0.id().toStdString()}, {"hash", h0.toStdString()}},
                                              Json{{"id", "r-gone"}, {"hash", std::string(64, 'e')}}})}},
                   {h0});
    try {
        runTask(c->sync->download(project.id(), storeInto(&sink)));
        ADD_FAILURE();
    } catch (const SyncApiException& e) {
        EXPECT_EQ(e.text(), QStringLiteral("В облаке не найден объект запроса r-gone"));
        EXPECT_EQ(e.statusCode(), 404);
    }
    EXPECT_FALSE(c->sync->loadState(project.id()).has_value());

    // The envelope opens with the right key, but the project member is text. That is reported as a
    // format error, apart from a wrong key.
    putRawManifest(*m_a->api, m_key, project.id(), {{"v", 1}, {"project", "not an object"}}, {});
    EXPECT_THROW(runTask(c->sync->download(project.id(), storeInto(&sink))), SyncFormatError);

    auto stranger = device();
    runTask(stranger->sync->createKey({9, 9, 9}));
    // The manifest in the cloud is still the malformed one, yet the error is about decryption:
    // without the right key its shape cannot be looked at.
    EXPECT_THROW(runTask(stranger->sync->download(project.id(), storeInto(&sink))), SyncDecryptException);
    EXPECT_FALSE(stranger->sync->loadState(project.id()).has_value());
}

// Compares the listing calls, which differ in whether they need a key, whether they open manifests
// and what they do when the service fails.
TEST_F(SyncServiceTest, ListingsWithAndWithoutAKey) {
    const auto project = fixtureProject();
    runTask(m_a->sync->upload(project));
    const auto second = ApiDocumentationProject::fromJson({{"id", "p-2"}, {"name", "Второй"}});
    runTask(m_a->sync->upload(second));
    auto stranger = device();
    runTask(stranger->sync->createKey({5}));
    const auto foreign = ApiDocumentationProject::fromJson({{"id", "p-foreign"}, {"name", "Чужой"}});
    runTask(stranger->sync->upload(foreign));

    const auto summaries = runTask(m_a->sync->listRemoteProjects());
    ASSERT_EQ(summaries.size(), 3);
    EXPECT_EQ(summaries[0].ref, (CloudProjectRef{project.id(), 1}));
    EXPECT_EQ(summaries[0].name, project.name());
    EXPECT_EQ(summaries[0].requestCount, 6);
    EXPECT_EQ(summaries[1].name, QStringLiteral("Второй"));
    // Zero is a known count here. A project sealed with another key has no count at all, and the
    // two must stay distinct.
    EXPECT_EQ(summaries[1].requestCount, 0);
    EXPECT_EQ(summaries[2].ref.projectId, QStringLiteral("p-foreign"));
    EXPECT_FALSE(summaries[2].name.has_value()) << "sealed with another key";
    EXPECT_FALSE(summaries[2].requestCount.has_value());
    EXPECT_FALSE(summaries[2].manifestMissing) << "another key is not a missing manifest";
    // Listed, but the manifest is not there.
    cannedSyncAnswer(*s_service, 404, R"({"msg":"Проект не найден"})",
                     {{"path", "/sync/projects/p-2/manifest"}});
    // One manifest answered with 404 marks its own entry as missing and leaves the rest of the
    // listing intact.
    const auto gap = runTask(m_a->sync->listRemoteProjects());
    ASSERT_EQ(gap.size(), 3);
    EXPECT_TRUE(gap[1].manifestMissing);
    EXPECT_FALSE(gap[1].name.has_value());
    EXPECT_FALSE(gap[0].manifestMissing);
    EXPECT_FALSE(gap[2].manifestMissing);
    EXPECT_EQ(runTask(m_a->sync->remoteProjectIds()),
              (QSet<QString>{project.id(), QStringLiteral("p-2"), QStringLiteral("p-foreign")}));

    auto keyless = device();
    markRequests();
    // Without a key this call answers with an empty set and asks nothing. The next one needs no
    // key and does go to the service.
    EXPECT_TRUE(runTask(keyless->sync->remoteProjectIds()).isEmpty());
    EXPECT_TRUE(requestsSinceMark().empty()) << "no key, no request";
    EXPECT_EQ(runTask(keyless->sync->listRemoteProjectIds()),
              (QStringList{project.id(), QStringLiteral("p-2"), QStringLiteral("p-foreign")}));
    markRequests();
    const auto bare = runTask(keyless->sync->listRemoteProjects());
    ASSERT_EQ(bare.size(), 3);
    EXPECT_FALSE(bare[0].name.has_value());
    // The single request is the listing itself; with a key, manifests would be fetched as well.
    EXPECT_EQ(requestsSinceMark().size(), 1u) << "no manifests fetched without a key";

    // The answer names no path, so it meets whatever request comes next, and it serves two of
    // them, one for each call below. Both calls turn the failure into an empty result.
    cannedSyncAnswer(*s_service, 500, R"({"msg":"Хранилище недоступно"})", {{"times", 2}});
    EXPECT_TRUE(runTask(m_a->sync->remoteProjectIds()).isEmpty());
    EXPECT_TRUE(runTask(m_a->sync->listRemoteProjectIds()).isEmpty());
    cannedSyncAnswer(*s_service, 500, R"({"msg":"Хранилище недоступно"})");
    // This call passes the error on, so it is the one to use where an empty cloud must be told
    // from a failing service.
    EXPECT_THROW(runTask(m_a->sync->listRemoteProjects()), SyncApiException);

    runTask(m_a->api->deleteProject(QStringLiteral("p-2")));
    EXPECT_EQ(runTask(m_a->sync->remoteProjectIds()),
              (QSet<QString>{project.id(), QStringLiteral("p-foreign")}));
}

} // namespace
