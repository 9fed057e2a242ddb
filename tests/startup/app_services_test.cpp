// The services as the start-up wires them: the sync service keeps its states in the storage's
// preferences store, and the secure storage's failures reach the program's log.

#include "platform/stores/memory_secure_store.h"
#include "startup/app_services.h"

#include "support/event_loop.h"
#include "support/fake_desktop_plugins.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::FakeHost;
using velmora::test::runTask;

namespace {

// Members are destroyed in reverse order, so `services` goes first, while the host and the secure
// store it was given still exist. Keep it declared last.
class AppServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dataDir.isValid());
        // The store is plugged in before `AppServices` is built, so the services are handed a host
        // that already has it.
        host.m_plugins.secureStore = &secure;
        services = std::make_unique<AppServices>(host, dataDir.path());
    }

    QTemporaryDir dataDir;
    FakeHost host;
    MemorySecureStore secure;
    std::unique_ptr<AppServices> services;
};

// The state is written through the storage's preferences and read back through the sync service,
// which works just when both use the same store under the same key, the prefix "sync.state.v1."
// followed by the id.
TEST_F(AppServicesTest, TheSyncServiceSharesTheStoragesPreferences) {
    runTask(services->storage.init());
    services->buildSync();
    ASSERT_TRUE(services->sync);
    services->storage.preferences()->setString(QStringLiteral("sync.state.v1.p1"),
                                               QStringLiteral(R"({"revision":3,"hashes":{}})"));
    const auto state = services->sync->loadState(QStringLiteral("p1"));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->revision, 3);
    // Forgetting every state leaves the storage's own settings alone.
    runTask(services->storage.saveLastSection(QStringLiteral("faker")));
    services->sync->clearAllStates();
    EXPECT_FALSE(services->sync->loadState(QStringLiteral("p1")));
    EXPECT_EQ(runTask(services->storage.getLastSection()), QStringLiteral("faker"));
}

TEST_F(AppServicesTest, AKeyringFailureIsWrittenToTheProgramsLog) {
    QTemporaryDir logs;
    services->logger.initIn(logs.path());
    runTask(services->storage.init());
    // Failing starts after `init()`, so the error in the log comes from saving the token.
    secure.setFailing(true);
    // The save has to finish without throwing although the keyring refuses it. The log then names
    // the key, `jwt_token`, but must not contain the token's value.
    runTask(services->storage.saveToken(QStringLiteral("jwt-secret")));
    QFile log(services->logger.logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[ERROR] ")));
    EXPECT_TRUE(text.contains(QStringLiteral("jwt_token")));
    EXPECT_FALSE(text.contains(QStringLiteral("jwt-secret")));
}

} // namespace
