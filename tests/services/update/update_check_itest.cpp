// The release check against the local update service.

#include "platform/http/scripted_http_peer.h"
#include "services/http/http_client.h"
#include "update_test_env.h"

#include <QElapsedTimer>

#include <zlib.h>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

using UpdateCheckTest = UpdateServiceTest;

// Runs the release check end to end: most tests steer the shared local service through switches,
// while those where the raw bytes matter put a ScriptedHttpPeer in its place. A test takes
// dependencies(), changes a field where it needs to, builds an UpdateService and runs
// checkForUpdates() to its end. runTask() hands back the result itself, endOf() a value or else a
// failure text with an HTTP status, so refusals can be compared as data. The table of outcomes
// resets the switches before each case, because they live in the service and not in the test.
TEST_F(UpdateCheckTest, FindsANewerReleaseWithAQueryAFormDecoderReads) {
    UpdateService service(dependencies());
    // The plus of 2.0.0+19 has to travel as %2B: a form decoder reads a bare plus as a space, and
    // the service would see "2.0.0 19". The parameters compared at the end of the test show the
    // plus arriving intact.
    EXPECT_EQ(service.releaseQueryUrl().toString(QUrl::FullyEncoded),
              s_service->baseUrl() +
                  QStringLiteral("/api/v1/releases/windows/latest?channel=stable&currentVersion=2.0.0%2B19"));
    const UpdateCheckResult result = runTask(service.checkForUpdates());
    EXPECT_TRUE(result.updateAvailable);
    EXPECT_EQ(result.info.fullVersion(), QStringLiteral("2.1.0+20"));
    EXPECT_EQ(result.info.fileName, QStringLiteral("Velmora-Setup-2.1.0.exe"));
    EXPECT_EQ(result.info.downloadUrl,
              s_service->baseUrl() + QStringLiteral("/downloads/Velmora-Setup-2.1.0.exe"));
    EXPECT_TRUE(result.info.notes && result.info.notes->contains(QStringLiteral("Исправлены ошибки")));
    EXPECT_EQ(result.info.publishedAt, QStringLiteral("2026-03-02T10:00:00Z"));

    const Json request = s_service->requests().back();
    EXPECT_EQ(request["method"], "GET");
    // The whole object is compared, so an additional parameter fails the test as well as a missing
    // one.
    EXPECT_EQ(request["params"], (Json{{"channel", "stable"}, {"currentVersion", "2.0.0+19"}}));
}

TEST_F(UpdateCheckTest, Outcomes) {
    // The running build is 2.0.0+19. With equal versions the build number decides: 18 gives no
    // update, "20" gives one even as text, and "2.0" does not count as older than "2.0.0". A
    // record without a version means no update, not a failed check.
    const struct {
        const char* name;
        Json switches;
        std::optional<bool> available; // nothing: the check fails
        // A part of the expected failure text; left empty where the check succeeds.
        const char* failure;
        // Zero where the failure does not come from the HTTP status, as with an answer that
        // arrives but cannot be parsed.
        int status;
    } cases[] = {
        {"up to date", {{"updateNone", true}}, false, "", 0},
        {"same version, older build",
         {{"updateRelease", {{"version", "2.0.0"}, {"buildNumber", 18}}}},
         false,
         "",
         0},
        {"same version, newer build as text",
         {{"updateRelease", {{"version", "2.0"}, {"buildNumber", "20"}}}},
         true,
         "",
         0},
        {"record without a version", {{"updateRelease", {{"version", nullptr}}}}, false, "", 0},
        {"404", {{"updateMissing", true}}, std::nullopt, "Update server returned 404", 404},
        {"not an object", {{"updateBadRecord", true}}, std::nullopt, "Invalid update response format", 0},
        {"not JSON",
         {{"answers", {{{"path", "/api/v1/releases/windows/latest"}, {"raw", "<html>"}}}}},
         std::nullopt,
         "not JSON",
         0},
        {"server error",
         {{"answers",
           {{{"path", "/api/v1/releases/windows/latest"}, {"status", 503}, {"json", {{"msg", "x"}}}}}}},
         std::nullopt,
         "Update server returned 503",
         503},
    };
    for (const auto& c : cases) {
        // Without the reset, a switch such as updateNone from the first case could still decide
        // the answer of a later one.
        ASSERT_EQ(s_service->post(QStringLiteral("/__test/reset-switches"), Json::object()).status, 200);
        ASSERT_TRUE(s_service->setSwitches(c.switches)) << c.name;
        UpdateService service(dependencies());
        const auto ended = endOf(service.checkForUpdates());
        // Tests whether an outcome is given, not whether it is true: a case with false also comes
        // in here and is compared below.
        if (c.available) {
            ASSERT_TRUE(ended.value) << c.name << ": " << ended.failure.toStdString();
            EXPECT_EQ(ended.value->updateAvailable, *c.available) << c.name;
        } else {
            EXPECT_FALSE(ended.value) << c.name;
            EXPECT_TRUE(ended.failure.contains(QString::fromUtf8(c.failure)))
                << c.name << ": " << ended.failure.toStdString();
            EXPECT_EQ(ended.httpStatus, c.status) << c.name;
        }
    }
}

TEST_F(UpdateCheckTest, TheLimitCoversTheWholeAnswer) {
    // A body that keeps trickling in would never trip an idle time-out.
    for (const bool trickle : {false, true}) {
        // Without the trickle the head itself is held back; with it the head comes in time and the
        // body drags on. Both take 3000 ms, far past the limit of 400 ms.
        ASSERT_TRUE(s_service->setSwitches({{"updateSlow", {{"ms", 3000}, {"body", trickle}}}}));
        auto d = dependencies();
        d.checkLimit = 400ms;
        UpdateService service(d);
        QElapsedTimer clock;
        clock.start();
        const auto ended = endOf(service.checkForUpdates());
        EXPECT_FALSE(ended.value) << trickle;
        // The bound lies between the limit and the service's delay: waiting for the full answer
        // would break it, while a slow machine still has about two seconds to spare.
        EXPECT_LT(clock.elapsed(), 2500) << trickle;
        // The limit is the same, but the reason tells which part of the answer was being waited
        // for.
        EXPECT_EQ(ended.failure, HttpClient::failureText(
                                     trickle ? HttpFailure::AnswerTimeout : HttpFailure::HeadTimeout, 400ms));
    }
}

TEST_F(UpdateCheckTest, TheRecordIsReadUpToItsCap) {
    // Builds a valid record of exactly the given size by padding the notes. The opening takes 45
    // bytes and the closing quote and brace 2, so record(5000) holds 4953 letters. The size must
    // be at least 47.
    const auto record = [](qsizetype size) -> QByteArray {
        const QByteArray start = R"({"version":"2.1.0","buildNumber":20,"notes":")";
        return start + QByteArray(size - start.size() - 2, 'a') + "\"}";
    };
    // Content-Length is counted from the body passed in, so a compressed or shortened body still
    // makes a complete HTTP message.
    const auto answer = [](const QByteArray& body, const QByteArray& head = "HTTP/1.1 200 OK") -> QByteArray {
        return head +
               "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\n\r\n" + body;
    };
    // The body in the zlib or the gzip wrapper, at most the given number of its bytes.
    const auto compressed = [&answer](const QByteArray& body, const QByteArray& encoding,
                                      qsizetype keep = -1) -> QByteArray {
        // The zeroed allocator fields make zlib use its own allocation functions; they must be set
        // before deflateInit2 reads them.
        z_stream z{};
        // Adding 16 to the window bits asks zlib for the gzip wrapper. Without it the zlib wrapper
        // is written, which is what HTTP calls "deflate".
        deflateInit2(&z, 9, Z_DEFLATED, encoding == "gzip" ? MAX_WBITS + 16 : MAX_WBITS, 9,
                     Z_DEFAULT_STRATEGY);
        // deflateBound gives the worst-case size for this stream's settings, so a single deflate
        // call with Z_FINISH completes and no output loop is needed.
        QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(body.size()))), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
        z.avail_in = static_cast<uInt>(body.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.truncate(static_cast<qsizetype>(z.total_out));
        deflateEnd(&z);
        // The cut comes before the length is counted. A shortened body is therefore an unfinished
        // compressed stream inside a complete transfer, not a dropped connection.
        return answer(keep < 0 ? out : out.left(keep))
            .replace("Content-Type:", QByteArray("Content-Encoding: " + encoding + "\r\nContent-Type:"));
    };
    const auto deflated = [&compressed](const QByteArray& body) { return compressed(body, "deflate"); };
    // One chunk with its size in hexadecimal, then the empty chunk that ends the body. No total is
    // announced, so the reader learns the size only by counting.
    const auto chunked = [](const QByteArray& body) -> QByteArray {
        return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(body.size(), 16) +
               "\r\n" + body + "\r\n0\r\n\r\n";
    };
    const qsizetype cap = UpdateService::kRecordCap;
    const QString tooLarge = QStringLiteral("Ответ сервера обновлений больше 1 МБ");
    // The cap is inclusive and counts unpacked bytes: a record of cap bytes passes and cap + 1
    // fails. Sixteen caps of repeated letters compress to far less than one cap and are still
    // refused. For a 404 the status is reported, even though the body is too large.
    const struct {
        const char* name;
        QByteArray bytes;
        QString failure; // empty: the check succeeds
    } cases[] = {
        {"a record of the cap", answer(record(cap)), {}},
        {"a compressed record under the cap", deflated(record(cap - 1000)), {}},
        {"a record in gzip", compressed(record(5000), "gzip"), {}},
        {"a compressed record cut short", compressed(record(5000), "gzip", 30),
         QStringLiteral("Сжатый ответ сервера обновлений оборван")},
        {"one byte past the cap, with its length", answer(record(cap + 1)), tooLarge},
        {"past the cap without a length", chunked(record(2 * cap)), tooLarge},
        {"a small compressed answer that unpacks past the cap", deflated(record(16 * cap)), tooLarge},
        {"a large answer with another status", answer(record(2 * cap), "HTTP/1.1 404 Not Found"),
         QStringLiteral("Update server returned 404")},
    };
    for (const auto& c : cases) {
        ScriptedHttpPeer peer(PeerScript::answer(c.bytes));
        auto d = dependencies();
        d.baseUrl = peer.base();
        // The temporary service lives until the end of this full expression, so it outlasts the
        // check that endOf() runs to its end.
        const auto ended = endOf(UpdateService(d).checkForUpdates());
        if (c.failure.isEmpty()) {
            ASSERT_TRUE(ended.value) << c.name << ": " << ended.failure.toStdString();
            EXPECT_TRUE(ended.value->updateAvailable) << c.name;
        } else {
            EXPECT_FALSE(ended.value) << c.name;
            EXPECT_EQ(ended.failure, c.failure) << c.name << ": " << ended.failure.toStdString();
        }
    }
}

TEST_F(UpdateCheckTest, ARunningBuildThatIsNoWholeNumberFailsTheCheck) {
    // With the version equal to the running one, the decision falls to the build number, where
    // "19b" has to be read as a number.
    ASSERT_TRUE(s_service->setSwitches({{"updateRelease", {{"version", "2.0.0"}}}}));
    auto d = dependencies();
    d.runningBuildNumber = QStringLiteral("19b");
    const auto ended = endOf(UpdateService(d).checkForUpdates());
    EXPECT_FALSE(ended.value);
    EXPECT_TRUE(ended.failure.contains(QStringLiteral("19b")));
}

TEST_F(UpdateCheckTest, AnUnreachableServiceFailsWithoutRetrying) {
    auto d = dependencies();
    // A loopback port where no listener is expected: the connection is refused at once instead of
    // running into a time limit.
    d.baseUrl = QStringLiteral("http://127.0.0.1:1");
    const auto ended = endOf(UpdateService(d).checkForUpdates());
    EXPECT_FALSE(ended.value);
    EXPECT_EQ(ended.failure, QStringLiteral("Сервер не принимает соединения"));
}

} // namespace
