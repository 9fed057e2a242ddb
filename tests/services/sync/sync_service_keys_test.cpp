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

const QString kKeyName = QStringLiteral("sync.key.v1");

class SyncKeysTest : public ::testing::Test {
protected:
    // No request may leave: the address is never listened on.
    SyncApi m_api{m_network, QStringLiteral("http://127.0.0.1:9"), {}};
    MemoryPreferences m_prefs;
    MemorySecureStore m_secure;
    SyncService m_sync{{&m_api, &m_prefs, &m_secure}};
    QNetworkAccessManager m_network;

    void seedStates() {
        m_prefs.setString(QStringLiteral("sync.state.v1.a"), QStringLiteral(R"({"revision":1,"hashes":{}})"));
        m_prefs.setString(QStringLiteral("sync.state.v1.b"), QStringLiteral(R"({"revision":2,"hashes":{}})"));
        m_prefs.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    }
    QStringList stateKeys() const { return m_prefs.keys().filter(QStringLiteral("sync.state.v1.")); }
};

TEST_F(SyncKeysTest, CreateImportAndForgetReplaceTheKeyAndForgetEveryState) {
    EXPECT_FALSE(runTask(m_sync.hasKey()));
    seedStates();
    const QString created = runTask(m_sync.createKey(std::vector<int>(1536, 7)));
    EXPECT_EQ(created.size(), 43);
    EXPECT_EQ(m_secure.values().at(kKeyName), created);
    EXPECT_TRUE(stateKeys().isEmpty());
    EXPECT_EQ(m_prefs.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
    EXPECT_EQ(runTask(m_sync.getKey()), SyncCrypto::decodeKey(created));

    seedStates();
    const QByteArray other(32, '\x42');
    const QString display = SyncCrypto::formatKeyForDisplay(SyncCrypto::encodeKey(other));
    EXPECT_EQ(runTask(m_sync.importKey(QStringLiteral("  ") + display + QStringLiteral("\n"))),
              SyncCrypto::encodeKey(other));
    EXPECT_EQ(m_secure.values().at(kKeyName), SyncCrypto::encodeKey(other));
    EXPECT_TRUE(stateKeys().isEmpty());

    seedStates();
    try {
        runTask(m_sync.importKey(QStringLiteral("not a key")));
        ADD_FAILURE() << "accepted a bad key";
    } catch (const SyncApiException& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Некорректный ключ синхронизации"));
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
        const auto log = [&logged](const QString& message, const QString& failure) {
            logged << message + QStringLiteral(" | ") + failure;
        };
        prefs.setString(QStringLiteral("sync.state.v1.a"), QStringLiteral(R"({"revision":1,"hashes":{}})"));
        auto sync = std::make_unique<SyncService>(SyncService::Dependencies{&api, &prefs, &secure, log});

        const QString created = runTask(sync->createKey(std::vector<int>(1536, 3)));
        EXPECT_TRUE(sync->keyHeldForThisRun());
        EXPECT_EQ(runTask(sync->getKeyString()), created);
        EXPECT_EQ(runTask(sync->getKey()), SyncCrypto::decodeKey(created));
        EXPECT_TRUE(prefs.keys().filter(QStringLiteral("sync.state.v1.")).isEmpty());
        EXPECT_FALSE(prefs.contains(kKeyName)) << "never stored in the clear instead";
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged.front().startsWith(QStringLiteral(
            "Не удалось сохранить ключ синхронизации в защищённом хранилище; он сохранён только до "
            "завершения программы | ")))
            << logged.front().toStdString();
        EXPECT_FALSE(logged.front().contains(created)) << "the key never reaches the log";

        const QString pasted = SyncCrypto::encodeKey(QByteArray(32, 'p'));
        EXPECT_EQ(runTask(sync->importKey(SyncCrypto::formatKeyForDisplay(pasted))), pasted);
        EXPECT_EQ(runTask(sync->getKeyString()), pasted);

        // The next run has no key: it did not outlive the program.
        sync = std::make_unique<SyncService>(SyncService::Dependencies{&api, &prefs, &secure, log});
        EXPECT_FALSE(runTask(sync->hasKey()));
        EXPECT_FALSE(sync->keyHeldForThisRun());

        // Forgetting a key held for the run forgets it.
        runTask(sync->importKey(pasted));
        EXPECT_NO_THROW(runTask(sync->forgetKey()));
        EXPECT_FALSE(runTask(sync->hasKey()));

        // A keyring that works again keeps the next key.
        secure.mode = FakeSecureStore::Mode::Works;
        runTask(sync->importKey(pasted));
        EXPECT_FALSE(sync->keyHeldForThisRun());
        EXPECT_EQ(secure.values.at(kKeyName), pasted);
    }
}

TEST_F(SyncKeysTest, StoredTextsThatAreNoKey) {
    runTask(m_secure.write(kKeyName, QString()));
    EXPECT_FALSE(runTask(m_sync.hasKey())) << "an empty text counts as no key";
    runTask(m_secure.write(kKeyName, QStringLiteral("garbage")));
    EXPECT_TRUE(runTask(m_sync.hasKey()));
    EXPECT_EQ(runTask(m_sync.getKeyString()), QStringLiteral("garbage"));
    EXPECT_FALSE(runTask(m_sync.getKey()).has_value());
    const auto project = ApiDocumentationProject::fromJson({{"id", "p"}});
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
    EXPECT_EQ(runTask(m_sync.getKeyString()), text);
    EXPECT_TRUE(m_prefs.contains(kKeyName)) << "kept until the secure store confirms it";
    m_secure.setFailing(false);
    EXPECT_EQ(runTask(m_sync.getKeyString()), text);
    EXPECT_FALSE(m_prefs.contains(kKeyName));
    EXPECT_EQ(m_secure.values().at(kKeyName), text);

    // Both present: the secure value wins and the plain copy goes.
    m_prefs.setString(kKeyName, QStringLiteral("older"));
    EXPECT_EQ(runTask(m_sync.getKeyString()), text);
    EXPECT_FALSE(m_prefs.contains(kKeyName));
}

TEST(SyncStateRecord, ReadsTolerantlyAndWritesCompactly) {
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
        ASSERT_EQ(state.has_value(), revision.has_value()) << name;
        if (!state) {
            continue;
        }
        EXPECT_EQ(state->revision, *revision) << name;
        QStringList got;
        for (const QString& id : state->requestIds()) {
            got << id + u'=' + *state->hashOf(id);
        }
        EXPECT_EQ(got, hashes) << name;
    }

    SyncState state;
    state.revision = 4;
    state.setHash(QStringLiteral("r2"), QStringLiteral("h2"));
    state.setHash(QStringLiteral("r1"), QStringLiteral("h1"));
    state.setHash(QStringLiteral("r2"), QStringLiteral("h3"));
    EXPECT_EQ(writeSyncState(state), QStringLiteral(R"({"revision":4,"hashes":{"r2":"h3","r1":"h1"}})"));
    EXPECT_EQ(parseSyncState(writeSyncState(state)), state);

    // A "seen" of earlier versions held numbers the cloud only stated: it is not read, and goes
    // with the next write.
    const auto old = parseSyncState(QStringLiteral(R"({"revision":2,"seen":9,"hashes":{"r":"h"}})"));
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->revision, 2);
    EXPECT_EQ(writeSyncState(*old), QStringLiteral(R"({"revision":2,"hashes":{"r":"h"}})"));
}

TEST(SeenEnvelopesRecord, KeepsTheFirstRevisionOfEachAndReadsTolerantly) {
    SeenEnvelopes seen;
    seen.add(QStringLiteral("d1"), 1);
    seen.add(QStringLiteral("d2"), 2);
    seen.add(QStringLiteral("d1"), 5);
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
    const SeenEnvelopes partly = parseSeenEnvelopes(QStringLiteral(R"({"a":"3","b":4,"c":null,"d":2.5})"));
    EXPECT_EQ(partly.digests(), (QStringList{QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_EQ(partly.revisionOf(QStringLiteral("d")), 2);

    // Past the limit the oldest go first.
    SeenEnvelopes many;
    for (qsizetype i = 0; i <= SeenEnvelopes::kLimit; ++i) {
        many.add(QString::number(i), i);
    }
    EXPECT_EQ(many.digests().size(), SeenEnvelopes::kLimit);
    EXPECT_FALSE(many.revisionOf(QStringLiteral("0")).has_value());
    EXPECT_EQ(many.revisionOf(QStringLiteral("1")), 1);
    EXPECT_EQ(many.revisionOf(QString::number(SeenEnvelopes::kLimit)), SeenEnvelopes::kLimit);
}

} // namespace
