#include "repositories/auth_repository.h"

#include "services/auth_storage.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::runTask;

namespace {

TEST(AuthRepository, AStoredSessionNeedsTheUserAndTheKeyButNotTheToken) {
    struct Case {
        bool user, key, token, expected;
    };
    const std::vector<Case> cases = {
        {false, false, false, false}, {true, false, true, false}, {false, true, true, false},
        {true, true, false, true},    {true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.user << c.key << c.token);
        runTask(AuthStorage::clear());
        if (c.user) {
            runTask(AuthStorage::saveUser(User{QStringLiteral("ann"), {}, {}}));
        }
        if (c.key) {
            runTask(AuthStorage::saveConsumerKey(QStringLiteral("ck")));
        }
        if (c.token) {
            runTask(AuthStorage::saveToken(QStringLiteral("t")));
        }
        EXPECT_EQ(runTask(AuthRepository().hasStoredSession()), c.expected);
    }
}

} // namespace
