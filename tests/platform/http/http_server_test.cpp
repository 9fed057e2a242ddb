#include "platform/http/http_server.h"

#include "platform/http/raw_http_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// Clients that pipeline requests and never read the answers hold no more of the server's memory
// than its bound and one answer each; a client that reads is answered meanwhile, and a held
// connection goes on once its client has caught up.
TEST(HttpServerWrites, ClientsThatNeverReadStayWithinTheServersBound) {
    constexpr qsizetype kAnswer = 512 * 1024;
    constexpr int kSlow = 8;
    constexpr int kRequests = 40; // 20 MiB of answers each: more than the system buffers take
    constexpr qint64 kBound = 2 * 1024 * 1024;
    HttpConnectionOptions options;
    options.maxPendingWriteTotal = kBound;
    int answered = 0;
    HttpServer server(options, [&](HttpServerConnection* connection, const HttpRequest&) {
        ++answered;
        HttpResponse r = HttpResponse::standard(200);
        r.body = QByteArray(kAnswer, 'x');
        connection->respond(r);
    });
    ASSERT_FALSE(server.listen(0));
    QByteArray pipelined;
    for (int i = 0; i < kRequests; ++i) {
        pipelined += "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    }
    std::vector<std::unique_ptr<RawHttpClient>> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<RawHttpClient>(server.port()));
        ASSERT_TRUE(slow.back()->connected());
        slow.back()->socket().setReadBufferSize(1); // takes nothing more from the system
        slow.back()->send(pipelined);
    }
    ASSERT_TRUE(waitUntil([&] { return server.heldBackCount() == kSlow; }, std::chrono::seconds(30)))
        << answered << " answered";
    const qint64 bound = kBound + (kSlow + 1) * kAnswer;
    EXPECT_LE(server.peakUnsentBytes(), bound);

    RawHttpClient reader(server.port());
    reader.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto answer = reader.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body.size(), kAnswer);

    RawHttpClient& catching = *slow.front();
    catching.socket().setReadBufferSize(0);
    for (int i = 0; i < kRequests; ++i) {
        const auto r = catching.read();
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->body.size(), kAnswer) << i;
    }
    EXPECT_LE(server.peakUnsentBytes(), bound);
    EXPECT_EQ(server.heldBackCount(), kSlow - 1);
}

} // namespace
