/*
 * Checks the settings and the secrets of the storage service. Plain settings live in the
 * preferences, while secrets belong in a secure store whose behaviour the tests switch, with a
 * plain or in-memory copy to fall back on when that store fails. A test seeds the stores directly,
 * calls the service, and then looks into the stores themselves, since a returned value does not
 * tell where it came from. The mode of the secure store has to be set before the call it should
 * affect.
 */
#include "platform/stores/json_file_preferences.h"
#include "support/storage_fixture.h"

using namespace velmora;
using velmora::test::FakeSecureStore;
using velmora::test::runTask;

namespace {

using Mode = FakeSecureStore::Mode;

class StorageServiceTest : public velmora::test::StorageTest {};

TEST_F(StorageServiceTest, SettingsReadTheirDefaults) {
    EXPECT_EQ(runTask(storage->getSessionId()), std::nullopt);
    EXPECT_EQ(runTask(storage->getThemeMode()), std::nullopt);
    EXPECT_EQ(runTask(storage->getLastSection()), std::nullopt);
    EXPECT_EQ(runTask(storage->getWindowBounds()), std::nullopt);
    EXPECT_TRUE(runTask(storage->getAutoCheckUpdates()));

    // A missing entry reads as true, so false has to be written out to be remembered.
    runTask(storage->saveAutoCheckUpdates(false));
    EXPECT_FALSE(runTask(storage->getAutoCheckUpdates()));
    EXPECT_EQ(prefs.getBool(QStringLiteral("auto_check_updates")), false);
}

TEST_F(StorageServiceTest, ThemeModeIsStoredByNameAndUnknownNamesMeanSystem) {
    // Names are matched exactly, so "Dark" is as unknown as "blue". An empty name is still a
    // stored entry and gives system, while a missing entry gives no mode at all.
    const struct {
        const char* stored;
        ThemeMode expected;
    } cases[] = {{"light", ThemeMode::light}, {"dark", ThemeMode::dark}, {"system", ThemeMode::system},
                 {"blue", ThemeMode::system}, {"", ThemeMode::system},   {"Dark", ThemeMode::system}};
    for (const auto& c : cases) {
        prefs.setString(QStringLiteral("theme_mode"), QString::fromLatin1(c.stored));
        EXPECT_EQ(runTask(storage->getThemeMode()), c.expected) << c.stored;
    }
    runTask(storage->saveThemeMode(ThemeMode::dark));
    EXPECT_EQ(prefs.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
}

TEST_F(StorageServiceTest, SavesOfAnEqualValueWriteNothing) {
    runTask(storage->saveSessionId(QStringLiteral("s1")));
    runTask(storage->saveLastSection(QStringLiteral("apiDocs")));
    runTask(storage->saveWindowBounds(QStringLiteral("10,10,1280,720")));
    runTask(storage->saveThemeMode(ThemeMode::light));
    runTask(storage->saveAutoCheckUpdates(true)); // missing differs from true
    // Five saves of five different keys, one change each. The repeated saves below must leave the
    // count at 5.
    EXPECT_EQ(prefs.changes, 5);

    runTask(storage->saveSessionId(QStringLiteral("s1")));
    runTask(storage->saveLastSection(QStringLiteral("apiDocs")));
    runTask(storage->saveWindowBounds(QStringLiteral("10,10,1280,720")));
    runTask(storage->saveThemeMode(ThemeMode::light));
    runTask(storage->saveAutoCheckUpdates(true));
    EXPECT_EQ(prefs.changes, 5);

    runTask(storage->saveSessionId(std::nullopt));
    runTask(storage->saveSessionId(std::nullopt)); // removes only an existing key
    // Of the two removals only the first finds the key, so the count goes from 5 to 6.
    EXPECT_EQ(prefs.changes, 6);
    EXPECT_FALSE(prefs.contains(QStringLiteral("session_id")));
}

TEST_F(StorageServiceTest, BeforeInitReadsGiveDefaultsAndWritesDoNothing) {
    // Takes the preferences away from the service, which puts it back in its state before init.
    // The fixture's object lives on, so its change count would show a write that still reached it.
    storage->initWith(nullptr);
    runTask(storage->saveSessionId(QStringLiteral("s")));
    runTask(storage->saveToken(QStringLiteral("t")));
    EXPECT_EQ(runTask(storage->getSessionId()), std::nullopt);
    EXPECT_TRUE(runTask(storage->getAutoCheckUpdates()));
    EXPECT_TRUE(runTask(storage->getApiDocumentationProjectsJson()).empty());
    EXPECT_EQ(prefs.changes, 0);
}

TEST_F(StorageServiceTest, InitOpensPreferencesFileAndFailsWhereNoFolderCanBe) {
    storage->initWith(nullptr);
    // Here init opens the preferences itself, in a file under the base folder, instead of being
    // handed the fixture's object.
    runTask(storage->init());
    runTask(storage->saveLastSection(QStringLiteral("faker")));
    ASSERT_NE(storage->preferences(), nullptr);
    EXPECT_TRUE(QFile::exists(base.path() + QStringLiteral("/preferences.json")));

    // A regular file where the application-support folder should be.
    QFile blocker(base.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The folder would have to be created beneath a regular file, which cannot be done, so init
    // throws and leaves the service without preferences.
    JsonFileStore blockedFiles(base.path() + QStringLiteral("/blocked/Velmora"));
    StorageService blocked({&blockedFiles, secrets});
    EXPECT_THROW(runTask(blocked.init()), PreferencesError);
    EXPECT_EQ(blocked.preferences(), nullptr);
}

// What a secret read does, for each state of the two copies and each way the secure store behaves.
TEST_F(StorageServiceTest, SecretReadMovesPlainCopiesOnlyWhenTheStoreConfirms) {
    // The secure and plain fields are the two copies before the read, result is what the caller
    // gets, and the last two fields are the state afterwards.
    struct Case {
        const char* name;
        Mode mode;
        std::optional<QString> secure;
        std::optional<QString> plain;
        std::optional<QString> result;
        std::optional<QString> secureAfter;
        // True only where a plain copy existed and could not be moved. It is also false where
        // there was none to begin with.
        bool plainStays;
    };
    const QString s = QStringLiteral("secure-v");
    const QString p = QStringLiteral("plain-v");
    // Take "plain, read-back differs": the store accepts the write but does not hold the value, so
    // the caller still gets plain-v, the secure side stays empty and the plain copy is kept. Had
    // the plain copy been removed on the write's word alone, the secret would be lost. In the last
    // row the value is in the store but out of reach, so the read gives none and the stored value
    // is untouched.
    const Case cases[] = {
        {"neither", Mode::Works, {}, {}, {}, {}, false},
        {"plain only", Mode::Works, {}, p, p, p, false},
        {"secure only", Mode::Works, s, {}, s, s, false},
        {"both: secure wins", Mode::Works, s, p, s, s, false},
        {"plain, store refuses", Mode::RefusesWrites, {}, p, p, {}, true},
        {"plain, read-back differs", Mode::LosesWrites, {}, p, p, {}, true},
        {"plain, store unavailable", Mode::Unavailable, {}, p, p, {}, true},
        {"secure, store unavailable", Mode::Unavailable, s, {}, {}, s, false},
    };
    for (const Case& c : cases) {
        restart();
        secure.values.clear();
        secure.mode = Mode::Works;
        prefs.remove(QStringLiteral("jwt_token"));
        if (c.secure) {
            secure.values[QStringLiteral("jwt_token")] = *c.secure;
        }
        if (c.plain) {
            prefs.setString(QStringLiteral("jwt_token"), *c.plain);
        }
        // Switched only once both copies are in place, so the mode bears on the read alone.
        secure.mode = c.mode;
        EXPECT_EQ(runTask(storage->getToken()), c.result) << c.name;
        // Looks straight into the fake's map, so the check works even in the modes where the store
        // does not answer.
        const auto it = secure.values.find(QStringLiteral("jwt_token"));
        EXPECT_EQ(it == secure.values.end() ? std::nullopt : std::optional<QString>(it->second),
                  c.secureAfter)
            << c.name;
        EXPECT_EQ(prefs.contains(QStringLiteral("jwt_token")), c.plainStays) << c.name;
        if (c.plainStays) {
            // Still there for the next run, and read again within this one.
            EXPECT_EQ(runTask(storage->getToken()), p) << c.name;
            EXPECT_TRUE(prefs.contains(QStringLiteral("jwt_token"))) << c.name;
        }
    }
}

TEST_F(StorageServiceTest, SecretWritesNeverLeaveAPlainCopy) {
    // Writes differ from reads here: the old plain copy goes even when the store refuses or loses
    // the new value. Keeping it would leave a secret in readable form, and an outdated one.
    for (const Mode mode : {Mode::Works, Mode::RefusesWrites, Mode::LosesWrites, Mode::Unavailable}) {
        restart();
        secure.mode = mode;
        prefs.setString(QStringLiteral("consumer_key"), QStringLiteral("old-plain"));
        runTask(storage->saveConsumerKey(QStringLiteral("ck-1")));
        EXPECT_FALSE(prefs.contains(QStringLiteral("consumer_key"))) << int(mode);
        // No key at all may remain, which also rules out a plain copy under another name.
        EXPECT_EQ(prefs.keys(), QStringList()) << int(mode);
    }
}

TEST_F(StorageServiceTest, UnavailableKeyringKeepsSecretsForTheRunAndLogsIt) {
    secure.mode = Mode::Unavailable;
    runTask(storage->saveToken(QStringLiteral("jwt-abc")));
    // The store cannot answer, and the preferences are checked to be empty next, so this value
    // comes from memory.
    EXPECT_EQ(runTask(storage->getToken()), QStringLiteral("jwt-abc"));
    EXPECT_TRUE(prefs.keys().isEmpty());
    ASSERT_FALSE(errors.isEmpty());
    // The log entry names the key that failed, and the loop below makes sure that the value itself
    // is in no entry.
    EXPECT_TRUE(errors.first().contains(QStringLiteral("jwt_token")));
    for (const QString& entry : errors) {
        EXPECT_FALSE(entry.contains(QStringLiteral("jwt-abc"))) << entry.toStdString();
    }

    // A later delete forgets the copy held in memory too.
    runTask(storage->saveToken(std::nullopt));
    EXPECT_EQ(runTask(storage->getToken()), std::nullopt);

    // Once the keyring answers again, a write reaches it and the memory copy is dropped.
    runTask(storage->saveToken(QStringLiteral("jwt-2")));
    secure.mode = Mode::Works;
    runTask(storage->saveToken(QStringLiteral("jwt-3")));
    EXPECT_EQ(secure.values[QStringLiteral("jwt_token")], QStringLiteral("jwt-3"));
    // Changed behind the service's back: if a copy were still held in memory, the read below would
    // give an older value instead of this one.
    secure.values[QStringLiteral("jwt_token")] = QStringLiteral("from-keyring");
    EXPECT_EQ(runTask(storage->getToken()), QStringLiteral("from-keyring"));
}

// Without a name, readSecret and writeSecret work on sync.key.v1, and a plain copy of it is moved
// in the same way as the token's.
TEST_F(StorageServiceTest, SyncKeyIsTheDefaultSecret) {
    prefs.setString(QStringLiteral("sync.key.v1"), QStringLiteral("legacy-sync"));
    EXPECT_EQ(runTask(storage->readSecret()), QStringLiteral("legacy-sync"));
    EXPECT_EQ(secure.values[QStringLiteral("sync.key.v1")], QStringLiteral("legacy-sync"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("sync.key.v1")));

    runTask(storage->writeSecret(std::nullopt));
    EXPECT_EQ(secure.values.count(QStringLiteral("sync.key.v1")), 0u);
    // With two arguments the first is the name of the secret and the second its value.
    runTask(storage->writeSecret(QStringLiteral("other.key"), QStringLiteral("v")));
    EXPECT_EQ(runTask(storage->readSecret(QStringLiteral("other.key"))), QStringLiteral("v"));
}

TEST_F(StorageServiceTest, ClearAuthDataForgetsTheUserOnly) {
    const QStringList kept = {QStringLiteral("theme_mode"), QStringLiteral("window_bounds"),
                              QStringLiteral("last_main_section"), QStringLiteral("sync.state.v1.p1")};
    for (const QString& k : kept) {
        prefs.setString(k, QStringLiteral("x"));
    }
    prefs.setBool(QStringLiteral("auto_check_updates"), false);
    // The token and the consumer key are put in both places, here as plain copies and below in the
    // secure store, because clearing has to reach both.
    for (const char* k : {"user", "session_id", "jwt_token", "consumer_key"}) {
        prefs.setString(QString::fromLatin1(k), QStringLiteral("gone"));
    }
    secure.values = {{QStringLiteral("jwt_token"), QStringLiteral("t")},
                     {QStringLiteral("consumer_key"), QStringLiteral("c")},
                     {QStringLiteral("sync.key.v1"), QStringLiteral("sk")}};
    putFile(QStringLiteral("faker_project.json"), "{}");

    runTask(storage->clearAuthData());

    // What must remain is the four kept settings and the update switch. Both lists are sorted, so
    // the check does not depend on the order in which the preferences give their keys.
    QStringList expectedKeys = kept;
    expectedKeys << QStringLiteral("auto_check_updates");
    expectedKeys.sort();
    QStringList keys = prefs.keys();
    keys.sort();
    EXPECT_EQ(keys, expectedKeys);
    // The sync key is not part of the sign-in data, so it outlives the token and the consumer key.
    EXPECT_EQ(secure.values,
              (std::map<QString, QString>{{QStringLiteral("sync.key.v1"), QStringLiteral("sk")}}));
    EXPECT_TRUE(fileExists(QStringLiteral("faker_project.json")));
}

TEST_F(StorageServiceTest, ClearAuthDataGoesOnWhenTheKeyringFails) {
    prefs.setString(QStringLiteral("session_id"), QStringLiteral("s"));
    // The secrets cannot be deleted now. That failure must neither come out of clearAuthData nor
    // keep it from removing the plain session entry.
    secure.mode = Mode::Unavailable;
    runTask(storage->clearAuthData());
    EXPECT_FALSE(prefs.contains(QStringLiteral("session_id")));
}

} // namespace
