/*
 * Runs the stored-session check on a table of saved and absent users, consumer keys and tokens,
 * writing each row's values through the storage service first.
 */
#include "repositories/auth_repository.h"

#include "support/storage_fixture.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::runTask;

namespace {

class AuthRepositoryTest : public velmora::test::StorageTest {};

TEST_F(AuthRepositoryTest, AStoredSessionNeedsTheUserAndTheKeyButNotTheToken) {
    struct Case {
        bool user, key, token, expected;
    };
    const std::vector<Case> cases = {
        {false, false, false, false}, {true, false, true, false}, {false, true, true, false},
        {true, true, false, true},    {true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.user << c.key << c.token);
        // The rows share one storage, so the values of the row before must go first: the fourth
        // row, which has no token, would otherwise still find the one saved by the third.
        runTask(StorageService::clearAuthData());
        if (c.user) {
            runTask(StorageService::saveUser(User{QStringLiteral("ann"), {}, {}}));
        }
        if (c.key) {
            runTask(StorageService::saveConsumerKey(QStringLiteral("ck")));
        }
        if (c.token) {
            runTask(StorageService::saveToken(QStringLiteral("t")));
        }
        EXPECT_EQ(runTask(AuthRepository().hasStoredSession()), c.expected);
    }
}

} // namespace
