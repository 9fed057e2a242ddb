// The secure store when no keyring can be reached at all: every call fails in bounded time, and
// the storage service keeps the run going without writing a secret anywhere.

#include "plugins/keychain_secure_store.h"
#include "support/storage_fixture.h"

#include <QElapsedTimer>

using namespace velmora;
using velmora::runner::KeychainSecureStore;
using velmora::test::runTask;

namespace {

class NoKeyringTest : public velmora::test::StorageTest {
protected:
    static void SetUpTestSuite() {
        // No session bus and no display to start one from.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus");
        qunsetenv("DISPLAY");
    }
};

TEST_F(NoKeyringTest, CallsFailAsUnavailable) {
    KeychainSecureStore store(QStringLiteral("Velmora-nokeyring"), std::chrono::seconds(20));
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(runTask(store.write(QStringLiteral("k"), QStringLiteral("v"))), plugins::SecureStoreError);
    EXPECT_THROW(runTask(store.read(QStringLiteral("k"))), plugins::SecureStoreError);
    EXPECT_THROW(runTask(store.remove(QStringLiteral("k"))), plugins::SecureStoreError);
    EXPECT_LT(timer.elapsed(), 15000);
}

TEST_F(NoKeyringTest, LoginSecretsLastTheRunWithoutAPlainCopy) {
    KeychainSecureStore store(QStringLiteral("Velmora-nokeyring"));
    secureStore = &store;
    restart();
    runTask(storage->saveToken(QStringLiteral("jwt-run-only")));
    runTask(storage->saveConsumerKey(QStringLiteral("ck-run-only")));
    EXPECT_EQ(runTask(storage->getToken()), QStringLiteral("jwt-run-only"));
    EXPECT_EQ(runTask(storage->getConsumerKey()), QStringLiteral("ck-run-only"));
    EXPECT_TRUE(prefs.keys().isEmpty());
    EXPECT_EQ(errors.size(), 2);
}

} // namespace
