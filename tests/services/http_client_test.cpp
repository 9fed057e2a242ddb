/*
 * Checks two text helpers of the HTTP client: one cuts the query from URLs found inside free text,
 * the other words the message for a head time-out.
 */
#include "services/http_client.h"

#include <gtest/gtest.h>

using velmora::stripUrlQueries;

namespace {

TEST(HttpClientText, QueriesAreCutFromEveryUrlInAText) {
    // The cut ends at the first blank, so " - server replied: Bad" survives. "h?x" has no scheme
    // and stays whole.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Error transferring http://h:1/socket.io/?EIO=4&token=SECRET - server replied: Bad"),
         QStringLiteral("Error transferring http://h:1/socket.io/ - server replied: Bad")},
        {QStringLiteral("a https://x/p?t=1 and ws://y/?t=2"), QStringLiteral("a https://x/p and ws://y/")},
        {QStringLiteral("Host h?x not found"), QStringLiteral("Host h?x not found")},
        {QStringLiteral("http://x/p?token=S"), QStringLiteral("http://x/p")},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(stripUrlQueries(in), out);
    }
}

TEST(HttpClientText, TheHeadTimeOutSaysHowLongWasWaited) {
    EXPECT_EQ(velmora::HttpClient::headTimeoutText(std::chrono::seconds(8)),
              QStringLiteral("Сервер не ответил за 8 с"));
    // Below a second the unit changes, since 250 ms in whole seconds would read 0.
    EXPECT_EQ(velmora::HttpClient::headTimeoutText(std::chrono::milliseconds(250)),
              QStringLiteral("Сервер не ответил за 250 мс"));
}

} // namespace
