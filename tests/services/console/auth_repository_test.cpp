/*
 * Checks when a session counts as stored: each case clears the storage, saves its mix of user, key
 * and token, then asks the repository.
 */
#include "services/console/auth_repository.h"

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
        // Storage is shared by all the cases, so values from the one before must go first.
        runTask(storage->clearAuthData());
        if (c.user) {
            runTask(storage->saveUser(User{QStringLiteral("ann"), {}, {}}));
        }
        if (c.key) {
            runTask(storage->saveConsumerKey(QStringLiteral("ck")));
        }
        if (c.token) {
            runTask(storage->saveToken(QStringLiteral("t")));
        }
        // The api pointer is null because the answer comes from storage alone, without a request.
        EXPECT_EQ(runTask(AuthRepository({nullptr, storage}).hasStoredSession()), c.expected);
    }
}

} // namespace
