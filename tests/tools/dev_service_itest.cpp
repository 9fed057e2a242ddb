#include "support/dev_service.h"

#include <gtest/gtest.h>

using velmora::test::DevService;

TEST(DevService, StartsOnAFreeLoopbackPortAndRecordsRequests) {
    DevService service;
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    EXPECT_GT(service.port(), 0);
    ASSERT_TRUE(service.setSwitches({{"example", true}}));
    service.get(QStringLiteral("/no-such-path"));
    const auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().value("path", ""), "/no-such-path");
    const int port = service.port();
    ASSERT_TRUE(service.restart());
    EXPECT_EQ(service.port(), port);
}
