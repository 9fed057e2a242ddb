// The sync key and the per-project states kept by the sync service (no network involved).

#include "platform/stores/memory_secure_store.h"
#include "platform/stores/preferences.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_service.h"
#include "support/event_loop.h"
#include "support/storage_fixture.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Covers the local side of syncing: the life of the key in the secure store, in memory and in old
// preferences, and the records kept for each project. The key tests drive a SyncService over
// stores in memory and then look into those stores directly, to see what was written, cleared or
// left alone. The record tests call the parse and write functions without a service, and
// SyncRecords over plain preferences. A thread common to both is that damaged or missing data
// reads as nothing held, and that space is saved by dropping hashes before revisions.
const QString kKeyName = QStringLiteral("sync.key.v1");

class SyncKeysTest : public ::testing::Test {
protected:
    // No request may leave: the address is never listened on.
    SyncApi m_api{m_network, QStringLiteral("http://127.0.0.1:9"), {}};
    MemoryPreferences m_prefs;
    MemorySecureStore m_secure;
    // The service works on the addresses of the fixture's own stores, so a test can plant values
    // beneath it and inspect what it left there.
    SyncService m_sync{{&m_api, &m_prefs, &m_secure}};
    QNetworkAccessManager m_network;

    // Plants two states and an unrelated preference, so that a test can tell clearing the states
    // from clearing the preferences altogether.
    void seedStates() {
        m_prefs.setString(QStringLiteral("sync.state.v1.a"), QStringLiteral(R"({"revision":1,"hashes":{}})"));
        m_prefs.setString(QStringLiteral("sync.state.v1.b"), QStringLiteral(R"({"revision":2,"hashes":{}})"));
        m_prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    }
    QStringList stateKeys() const { return m_prefs.keys().filter(QStringLiteral("sync.state.v1.")); }
};

// Takes one key through creation, replacement, a refused import and forgetting. The states are
// planted again before each step, since every successful step clears them.
TEST_F(SyncKeysTest, CreateImportAndForgetReplaceTheKeyAndForgetEveryState) {
    EXPECT_FALSE(runTask(m_sync.hasKey()));
    seedStates();
    const QString created = runTask(m_sync.createKey(std::vector<int>(1536, 7)));
    // This is the length 32 bytes have in base64 without padding: 256 bits at 6 a character,
    // rounded up.
    EXPECT_EQ(created.size(), 43);
    EXPECT_EQ(m_secure.values().at(kKeyName), created);
    EXPECT_TRUE(stateKeys().isEmpty());
    EXPECT_EQ(m_prefs.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
    EXPECT_EQ(runTask(m_sync.getKey()), SyncCrypto::decodeKey(created));

    seedStates();
    const QByteArray other(32, '\x42');
    const QString display = SyncCrypto::formatKeyForDisplay(SyncCrypto::encodeKey(other));
    // The import accepts the display form with blanks and a line break around it, and returns and
    // stores the compact form.
    EXPECT_EQ(runTask(m_sync.importKey(QStringLiteral("  ") + display + QStringLiteral("\n"))),
              SyncCrypto::encodeKey(other));
    EXPECT_EQ(m_secure.values().at(kKeyName), SyncCrypto::encodeKey(other));
    EXPECT_TRUE(stateKeys().isEmpty());

    seedStates();
    try {
        // The text has to be judged before the store or the states are touched. The later checks
        // show the previous key and both states still in place.
        runTask(m_sync.importKey(QStringLiteral("not a key")));
        ADD_FAILURE() << "accepted a bad key";
    } catch (const SyncApiException& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Некорректный ключ синхронизации"));
        // The refusal is local, so there is no HTTP status to report.
        EXPECT_FALSE(e.statusCode().has_value());
    }
    EXPECT_EQ(m_secure.values().at(kKeyName), SyncCrypto::encodeKey(other))
        << "a refused import changes nothing";
    EXPECT_EQ(stateKeys().size(), 2);

    runTask(m_sync.forgetKey());
    EXPECT_FALSE(runTask(m_sync.hasKey()));
    EXPECT_FALSE(m_secure.values().count(kKeyName));
    EXPECT_TRUE(stateKeys().isEmpty());
}

// Fixes the order inside forgetKey: the secure store must confirm the removal first, and the
// states go after that. The other way round, a failure would leave a key whose states were already
// lost.
TEST_F(SyncKeysTest, AForgetTheSecureStoreDoesNotConfirmFailsAndKeepsTheKey) {
    runTask(m_sync.importKey(SyncCrypto::encodeKey(QByteArray(32, 'k'))));
    seedStates();
    m_secure.setFailing(true);
    EXPECT_THROW(runTask(m_sync.forgetKey()), SyncApiException);
    EXPECT_EQ(stateKeys().size(), 2) << "the states of the key stay with it";
    m_secure.setFailing(false);
    EXPECT_TRUE(runTask(m_sync.hasKey())) << "the key is still there, as the failure said";
}

// The secure store fails in the ways a missing or locked keyring does.
TEST(SyncKeysWithoutKeyring, AKeyTheStoreDoesNotKeepServesTheRunIsLoggedAndNeverStoredInTheClear) {
    using velmora::test::FakeSecureStore;
    for (const auto mode : {FakeSecureStore::Mode::Unavailable, FakeSecureStore::Mode::RefusesWrites,
                            FakeSecureStore::Mode::LosesWrites}) {
        SCOPED_TRACE(int(mode));
        QNetworkAccessManager network;
        SyncApi api{network, QStringLiteral("http://127.0.0.1:9"), {}};
        MemoryPreferences prefs;
        FakeSecureStore secure;
        secure.mode = mode;
        QStringList logged;
        // Joins message and cause into one line, so that the test can check the fixed beginning
        // and search the whole for the key.
        const auto log = [&logged](const QString& message, const QString& failure) {
            logged << message + QStringLiteral(" | ") + failure;
        };
        // Belongs to an earlier key. It must go with the new one even though that key could not be
        // stored.
        prefs.setString(QStringLiteral("sync.state.v1.a"), QStringLiteral(R"({"revision":1,"hashes":{}})"));
        auto sync = std::make_unique<SyncService>(SyncService::Dependencies{&api, &prefs, &secure, log});

        // Creating the key succeeds in all three modes. The failure shows in the flag and the log,
        // not as an exception.
        const QString created = runTask(sync->createKey(std::vector<int>(1536, 3)));
        EXPECT_TRUE(sync->keyHeldForThisRun());
        EXPECT_EQ(runTask(sync->getKeyString()), created);
        EXPECT_EQ(runTask(sync->getKey()), SyncCrypto::decodeKey(created));
        EXPECT_TRUE(prefs.keys().filter(QStringLiteral("sync.state.v1.")).isEmpty());
        EXPECT_FALSE(prefs.contains(kKeyName)) << "never stored in the clear instead";
        // Exactly one line: creating the key logs once, and the reads in between add nothing. The
        // assertion also guards the access to the first entry below.
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.front().startsWith(QStringLiteral(
            "Не удалось сохранить ключ синхронизации в защищённом хранилище; он сохранён только до "
            "завершения программы | ")))
            << logged.front().toStdString();
        EXPECT_FALSE(logged.front().contains(created)) << "the key never reaches the log";

        const QString pasted = SyncCrypto::encodeKey(QByteArray(32, 'p'));
        // A second key replaces the one held in memory, so the pasted key must be the one read
        // back.
        EXPECT_EQ(runTask(sync->importKey(SyncCrypto::formatKeyForDisplay(pasted))), pasted);
        EXPECT_EQ(runTask(sync->getKeyString()), pasted);

        // The next run has no key: it did not outlive the program.
        sync = std::make_unique<SyncService>(SyncService::Dependencies{&api, &prefs, &secure, log});
        // The new service runs over the same two stores. What is lost is what the old object held
        // in memory.
        EXPECT_FALSE(runTask(sync->hasKey()));
        EXPECT_FALSE(sync->keyHeldForThisRun());

        // Forgetting a key held for the run forgets it.
        runTask(sync->importKey(pasted));
        // Succeeds in each of the three modes, whereas the failing store in the test above still
        // has the key and so makes the call throw.
        EXPECT_NO_THROW(runTask(sync->forgetKey()));
        EXPECT_FALSE(runTask(sync->hasKey()));

        // A keyring that works again keeps the next key.
        secure.mode = FakeSecureStore::Mode::Works;
        // With the store working, the key is written there and the flag stays off, so a key is
        // kept in memory for the run just as a fallback.
        runTask(sync->importKey(pasted));
        EXPECT_FALSE(sync->keyHeldForThisRun());
        EXPECT_EQ(secure.values.at(kKeyName), pasted);
    }
}

// Separates three questions: whether some text is stored, what it says, and whether it decodes to
// a key. Uploads and downloads depend on the last.
TEST_F(SyncKeysTest, StoredTextsThatAreNoKey) {
    runTask(m_secure.write(kKeyName, QString()));
    EXPECT_FALSE(runTask(m_sync.hasKey())) << "an empty text counts as no key";
    runTask(m_secure.write(kKeyName, QStringLiteral("garbage")));
    // hasKey looks for a text that is not empty and does not decode it, so true here does not
    // promise that getKey has a value.
    EXPECT_TRUE(runTask(m_sync.hasKey()));
    EXPECT_EQ(runTask(m_sync.getKeyString()), QStringLiteral("garbage"));
    EXPECT_FALSE(runTask(m_sync.getKey()).has_value());
    const auto project = ApiDocumentationProject::fromJson({{"id", "p"}});
    // The error is about the key and not the connection, so the key is looked at before a request
    // is tried.
    EXPECT_THROW(runTask(m_sync.upload(project)), SyncKeyMissingException);
    EXPECT_THROW(runTask(m_sync.download(QStringLiteral("p"),
                                         [](ApiDocumentationProject) -> QCoro::Task<void> { co_return; })),
                 SyncKeyMissingException);
    EXPECT_EQ(SyncKeyMissingException().text(),
              QStringLiteral("Ключ синхронизации не настроен. Создайте или вставьте ключ."));
}

TEST_F(SyncKeysTest, APlainCopyOfAnEarlierVersionMovesIntoTheSecureStore) {
    const QString text = SyncCrypto::encodeKey(QByteArray(32, 'p'));
    m_prefs.setString(kKeyName, text);
    m_secure.setFailing(true);
    // Reading is what triggers the move. While the secure store fails, the plain copy still
    // answers, and removing it now would lose the only key.
    EXPECT_EQ(runTask(m_sync.getKeyString()), text);
    EXPECT_TRUE(m_prefs.contains(kKeyName)) << "kept until the secure store confirms it";
    m_secure.setFailing(false);
    // The same read now succeeds in full: the text is stored securely first, and then the plain
    // copy is removed.
    EXPECT_EQ(runTask(m_sync.getKeyString()), text);
    EXPECT_FALSE(m_prefs.contains(kKeyName));
    EXPECT_EQ(m_secure.values().at(kKeyName), text);

    // Both present: the secure value wins and the plain copy goes.
    m_prefs.setString(kKeyName, QStringLiteral("older"));
    EXPECT_EQ(runTask(m_sync.getKeyString()), text);
    EXPECT_FALSE(m_prefs.contains(kKeyName));
}

TEST(SyncStateRecord, ReadsTolerantlyAndWritesCompactly) {
    // Each case gives a name, the stored text, the revision expected or nothing when no state may
    // result, and the hashes written as id=hash in the order of the text.
    const std::tuple<const char*, std::optional<QString>, std::optional<std::int64_t>, QStringList> cases[] =
        {
            {"nothing stored", std::nullopt, std::nullopt, {}},
            {"empty text", QString(), std::nullopt, {}},
            {"not JSON", QStringLiteral("{"), std::nullopt, {}},
            {"an array", QStringLiteral("[1]"), std::nullopt, {}},
            {"revision not a number", QStringLiteral(R"({"revision":"3"})"), std::nullopt, {}},
            {"revision missing", QStringLiteral(R"({"hashes":{"r":"h"}})"), 0, {QStringLiteral("r=h")}},
            {"fraction dropped", QStringLiteral(R"({"revision":3.7,"hashes":[]})"), 3, {}},
            {"values taken as text",
             QStringLiteral(R"({"revision":2,"hashes":{"b":"x","a":5,"c":null}})"),
             2,
             {QStringLiteral("b=x"), QStringLiteral("a=5"), QStringLiteral("c=")}},
        };
    for (const auto& [name, text, revision, hashes] : cases) {
        const auto state = parseSyncState(text);
        // A failed check has to end the test here, because the lines below dereference both
        // values.
        ASSERT_EQ(state.has_value(), revision.has_value()) << name;
        if (!state) {
            continue;
        }
        EXPECT_EQ(state->revision, *revision) << name;
        QStringList got;
        for (const QString& id : state->requestIds()) {
            // Ids come back in the order of the text, b, a, c, and are not sorted. The number 5
            // turns into text and null into an empty hash.
            got << id + u'=' + *state->hashOf(id);
        }
        EXPECT_EQ(got, hashes) << name;
    }

    SyncState state;
    state.revision = 4;
    state.setHash(QStringLiteral("r2"), QStringLiteral("h2"));
    state.setHash(QStringLiteral("r1"), QStringLiteral("h1"));
    // Setting a hash again replaces the value but keeps the place, so r2 stays ahead of r1 and
    // ends with h3.
    state.setHash(QStringLiteral("r2"), QStringLiteral("h3"));
    EXPECT_EQ(writeSyncState(state), QStringLiteral(R"({"revision":4,"hashes":{"r2":"h3","r1":"h1"}})"));
    EXPECT_EQ(parseSyncState(writeSyncState(state)), state);

    // A "seen" of earlier versions held numbers the cloud only stated: it is not read, and goes
    // with the next write.
    const auto old = parseSyncState(QStringLiteral(R"({"revision":2,"seen":9,"hashes":{"r":"h"}})"));
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->revision, 2);
    // An empty manifest digest is left out of the text, as is the unknown member that was read.
    EXPECT_EQ(writeSyncState(*old), QStringLiteral(R"({"revision":2,"hashes":{"r":"h"}})"));
}

TEST(SeenEnvelopesRecord, KeepsTheFirstRevisionOfEachAndReadsTolerantly) {
    SeenEnvelopes seen;
    seen.add(QStringLiteral("d1"), 1);
    seen.add(QStringLiteral("d2"), 2);
    // The later number must not win. A replayed envelope is recognised by the revision it was
    // first seen under, so d1 stays at 1.
    seen.add(QStringLiteral("d1"), 5);
    // An empty digest is ignored, as the written text below shows by having no entry for 7.
    seen.add(QString(), 7);
    EXPECT_EQ(seen.revisionOf(QStringLiteral("d1")), 1);
    EXPECT_EQ(seen.revisionOf(QStringLiteral("d2")), 2);
    EXPECT_FALSE(seen.revisionOf(QStringLiteral("d3")).has_value());
    EXPECT_EQ(writeSeenEnvelopes(seen), QStringLiteral(R"({"d1":1,"d2":2})"));
    EXPECT_EQ(parseSeenEnvelopes(writeSeenEnvelopes(seen)), seen);

    const std::pair<const char*, std::optional<QString>> unreadable[] = {{"nothing stored", std::nullopt},
                                                                         {"empty", QString()},
                                                                         {"not JSON", QStringLiteral("{")},
                                                                         {"an array", QStringLiteral("[1]")}};
    for (const auto& [name, text] : unreadable) {
        EXPECT_TRUE(parseSeenEnvelopes(text).digests().isEmpty()) << name;
    }
    // Only numbers count as revisions here. The text "3" and null are skipped, while 2.5 loses its
    // fraction and becomes 2.
    const SeenEnvelopes partly = parseSeenEnvelopes(QStringLiteral(R"({"a":"3","b":4,"c":null,"d":2.5})"));
    EXPECT_EQ(partly.digests(), (QStringList{QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_EQ(partly.revisionOf(QStringLiteral("d")), 2);

    // Past the limit the oldest go first.
    SeenEnvelopes many;
    // The loop runs one past the limit, from 0 to kLimit, so exactly one entry, the first, has to
    // give way.
    for (qsizetype i = 0; i <= SeenEnvelopes::kLimit; ++i) {
        many.add(QString::number(i), i);
    }
    EXPECT_EQ(many.digests().size(), SeenEnvelopes::kLimit);
    EXPECT_FALSE(many.revisionOf(QStringLiteral("0")).has_value());
    EXPECT_EQ(many.revisionOf(QStringLiteral("1")), 1);
    EXPECT_EQ(many.revisionOf(QString::number(SeenEnvelopes::kLimit)), SeenEnvelopes::kLimit);
}

// A state of this many requests with ids of the given length.
SyncState stateOf(std::int64_t revision, int requests, int idLength = 24) {
    SyncState state;
    state.revision = revision;
    state.manifest = QString(22, u'm');
    for (int i = 0; i < requests; ++i) {
        // Padding makes the ids equally long, which keeps the size predictable: 24 + 64 characters
        // and six of punctuation are 94 bytes a request, so 5000 requests take about 470,000.
        state.setHash(QString::number(i).rightJustified(idLength, u'0'), QString(64, u'a'));
    }
    return state;
}

// A project's state keeps its revision and manifest whatever its size; only the hashes of the
// requests past its bound are left out, and those requests are simply sent again.
TEST(SyncStateRecord, AStateOfManyRequestsStaysWithinItsBound) {
    const SyncState big = stateOf(7, 5000);
    const QString text = writeSyncState(big);
    // The bound is on bytes in UTF-8, as stored, and not on characters.
    EXPECT_LE(text.toUtf8().size(), kMaxSyncStateBytes);
    const auto read = parseSyncState(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->revision, 7);
    EXPECT_EQ(read->manifest, big.manifest);
    ASSERT_GT(read->size(), 0);
    EXPECT_LT(read->size(), big.size());
    // What is kept is an unbroken run from the start, so it can be compared with the same number
    // of leading ids.
    EXPECT_EQ(read->requestIds(), big.requestIds().first(read->size())) << "the first requests keep theirs";
    EXPECT_EQ(parseSyncState(writeSyncState(stateOf(7, 10))), stateOf(7, 10)) << "a small one is whole";
}

// The records of all projects together keep within their share of the preferences file: past it
// the other projects lose their hashes first, then their records of earlier manifests, and their
// revisions stay, so that no project forgets which copies are older than what it held.
TEST(SyncRecordsBudget, ManyProjectsShedHashesBeforeRevisions) {
    MemoryPreferences prefs;
    SyncRecords records(prefs);
    const QString keyId = QStringLiteral("k");
    SeenEnvelopes seen;
    for (int i = 0; i < SeenEnvelopes::kLimit; ++i) {
        // The number at the end makes each digest unique. A repeated one would be ignored, and the
        // record would not fill up to its limit.
        seen.add(QString(22, QChar(u'a' + i % 26)) + QString::number(i), i);
    }
    int projects = 0;
    for (; projects < 150; ++projects) {
        const QString id = QStringLiteral("p-%1").arg(projects);
        ASSERT_TRUE(records.saveSeen(id, seen));
        // Project p-0 gets revision 1 and p-149 gets 150. A state of 1000 requests takes about
        // 94,000 bytes in full, so the budget is put under real pressure.
        ASSERT_TRUE(records.saveState(id, stateOf(projects + 1, 1000))) << projects;
        ASSERT_TRUE(records.saveNewest(id, {projects + 1, keyId}));
        // Measured after each project and not just at the end, so that making room is shown to
        // happen as the records are saved.
        ASSERT_LE(records.bytesUsed(), SyncRecords::kBudgetBytes);
    }
    int withHashes = 0;
    for (int i = 0; i < projects; ++i) {
        const QString id = QStringLiteral("p-%1").arg(i);
        const auto state = records.state(id);
        ASSERT_TRUE(state.has_value()) << id.toStdString();
        EXPECT_EQ(state->revision, i + 1);
        EXPECT_EQ(records.newest(id), (NewestRevision{i + 1, keyId}));
        // Counts the projects that still have hashes. The checks after the loop want some but not
        // all of them, which proves that shedding took place and did not go too far.
        withHashes += state->size() > 0 ? 1 : 0;
    }
    EXPECT_GT(withHashes, 0);
    EXPECT_LT(withHashes, projects);
    EXPECT_GT(records.state(QStringLiteral("p-149"))->size(), 0) << "the one just written keeps its hashes";

    // Forgetting a project's copy takes its state and newest revision; a new key only the states.
    records.forget(QStringLiteral("p-0"));
    EXPECT_FALSE(records.state(QStringLiteral("p-0")).has_value());
    EXPECT_FALSE(records.newest(QStringLiteral("p-0")).has_value());
    records.clearAllStates();
    EXPECT_FALSE(records.state(QStringLiteral("p-1")).has_value());
    // The newest revision outlives the states, so an older copy can still be recognised after a
    // key is imported again.
    EXPECT_EQ(records.newest(QStringLiteral("p-1")), (NewestRevision{2, keyId}));
}

// A newest revision means something only together with the key it was seen under, so a record
// lacking either part is dropped whole.
TEST(NewestRevisionRecord, ReadsOnlyARevisionWithItsKey) {
    EXPECT_EQ(parseNewestRevision(writeNewestRevision({12, QStringLiteral("abc")})),
              (NewestRevision{12, QStringLiteral("abc")}));
    // The last two texts have both members but one of the wrong type. Unlike the hashes of a
    // state, a number is not taken as text here.
    for (const char* text : {"", "{", "[]", R"({"revision":3})", R"({"key":"k"})",
                             R"({"revision":"3","key":"k"})", R"({"revision":3,"key":4})"}) {
        EXPECT_FALSE(parseNewestRevision(QString::fromUtf8(text)).has_value()) << text;
    }
}

} // namespace
