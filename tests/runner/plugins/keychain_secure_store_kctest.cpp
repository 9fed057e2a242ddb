// The secure store against a real Secret Service: a private D-Bus session with an unlocked
// gnome-keyring (see support/with-keyring.sh).

#include "plugins/keychain_secure_store.h"
#include "support/storage_fixture.h"

#include <QProcess>
#include <QStandardPaths>

using namespace velmora;
using velmora::runner::KeychainSecureStore;
using velmora::test::runTask;
using velmora::test::StorageTest;

namespace {

// Both the store tests and the storage fixture below use this service name, so items left by one
// can be seen by the other. That is why keys are removed before or after use.
const QString kService = QStringLiteral("Velmora-kctest");

// An empty optional means that no item is stored under the key. A keyring that can't be reached
// throws out of runTask instead, so the two cases can't be confused.
std::optional<QString> readFrom(KeychainSecureStore& store, const QString& key) {
    return runTask(store.read(key));
}

// The keyring seen from outside the program: the items the Secret Service holds for a service.
QString secretToolLookup(const QString& service, const QString& key) {
    QProcess tool;
    // The attributes must match those the store files its items under: the service as "server",
    // the key as "user".
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), key});
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished(2000);
        // A marker rather than an empty string, because an empty result stands for a missing item
        // and a hang would otherwise pass the check after a removal. A tool that can't be started
        // ends here too.
        return QStringLiteral("<secret-tool hung>");
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

TEST(KeychainSecureStore, KeepsOverwritesAndDeletesSecrets) {
    KeychainSecureStore store(kService);
    const QString key = QStringLiteral("roundtrip");
    // Mixes ASCII, Cyrillic and length: 2014 UTF-16 units that become 2020 bytes in UTF-8, so a
    // wrong encoding or a cut value shows up in the comparison.
    const QString value = QStringLiteral("s3cr3t-Секрет-") + QString(2000, QLatin1Char('x'));
    // Clears what an interrupted run may have left, or the check for a missing key would fail.
    runTask(store.remove(key));
    EXPECT_EQ(readFrom(store, key), std::nullopt);

    runTask(store.write(key, value));
    EXPECT_EQ(readFrom(store, key), value);
    // Another object of the same service (a later run) finds it.
    KeychainSecureStore later(kService);
    EXPECT_EQ(readFrom(later, key), value);

    runTask(store.write(key, QStringLiteral("second")));
    // This object has already read the old value, so a copy cached in it would show here.
    EXPECT_EQ(readFrom(later, key), QStringLiteral("second"));

    runTask(store.remove(key));
    EXPECT_EQ(readFrom(store, key), std::nullopt);
    EXPECT_NO_THROW(runTask(store.remove(key))) << "deleting a missing secret is not a failure";
}

TEST(KeychainSecureStore, ServicesDoNotShareSecrets) {
    KeychainSecureStore a(kService + QStringLiteral("-a"));
    KeychainSecureStore b(kService + QStringLiteral("-b"));
    runTask(a.write(QStringLiteral("shared-name"), QStringLiteral("of a")));
    // Removes the same key name under the other service; the item of the first must survive it.
    runTask(b.remove(QStringLiteral("shared-name")));
    EXPECT_EQ(readFrom(b, QStringLiteral("shared-name")), std::nullopt);
    EXPECT_EQ(readFrom(a, QStringLiteral("shared-name")), QStringLiteral("of a"));
    runTask(a.remove(QStringLiteral("shared-name")));
}

TEST(KeychainSecureStore, SecretsLiveInTheSecretServiceNotInFiles) {
    KeychainSecureStore store(kService);
    runTask(store.write(QStringLiteral("outside-check"), QStringLiteral("visible-to-secret-tool")));
    EXPECT_EQ(secretToolLookup(kService, QStringLiteral("outside-check")),
              QStringLiteral("visible-to-secret-tool"));
    runTask(store.remove(QStringLiteral("outside-check")));
    EXPECT_EQ(secretToolLookup(kService, QStringLiteral("outside-check")), QString());
}

// The program's storage over the real keyring.
class KeychainStorageTest : public StorageTest {
protected:
    void SetUp() override {
        // Set before the base set-up, so that the set-up already runs with the real keyring store
        // in place.
        secureStore = &store;
        StorageTest::SetUp();
        // The keyring outlives each fixture, so a token or key from an earlier test would hide
        // whether this one stored its own.
        for (const char* key : {"jwt_token", "consumer_key", "api_docs.credential_key.v1"}) {
            runTask(store.remove(QString::fromLatin1(key)));
        }
    }
    KeychainSecureStore store{kService};
};

TEST_F(KeychainStorageTest, LegacyPlainTokenMovesIntoTheKeyring) {
    prefs.setString(QStringLiteral("jwt_token"), QStringLiteral("legacy-jwt"));
    // Reading the token is what triggers the move, so the checks on the preferences and the
    // keyring come after it.
    EXPECT_EQ(runTask(storage->getToken()), QStringLiteral("legacy-jwt"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("jwt_token")));
    EXPECT_EQ(secretToolLookup(kService, QStringLiteral("jwt_token")), QStringLiteral("legacy-jwt"));

    runTask(storage->saveConsumerKey(QStringLiteral("ck-42")));
    EXPECT_EQ(runTask(storage->getConsumerKey()), QStringLiteral("ck-42"));
    runTask(storage->clearAuthData());
    EXPECT_EQ(readFrom(store, QStringLiteral("jwt_token")), std::nullopt);
    EXPECT_EQ(readFrom(store, QStringLiteral("consumer_key")), std::nullopt);
    // The storage carries on when the keyring fails and reports it here, so right values alone
    // would not prove that the keyring was used.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(KeychainStorageTest, ProjectCredentialsOpenAgainWithTheKeyFromTheKeyring) {
    const Json project = {{"id", "p1"},
                          {"authConfig", {{"type", "bearer"}, {"token", "kc-bearer"}}},
                          {"requests", Json::array()}};
    runTask(storage->saveApiDocumentationProjectsJson({project}));
    // The set-up removed this key, so finding it shows that saving the project created it.
    ASSERT_TRUE(readFrom(store, QStringLiteral("api_docs.credential_key.v1")));

    // The next run: nothing cached, the key comes from the keyring.
    restart();
    const auto list = runTask(storage->getApiDocumentationProjectsJson());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["authConfig"]["token"], "kc-bearer");
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

} // namespace
