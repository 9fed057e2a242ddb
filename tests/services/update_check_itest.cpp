// The release check against the local update service.

#include "services/http_client.h"
#include "update_test_env.h"

#include <QElapsedTimer>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

using UpdateCheckTest = UpdateServiceTest;

// In a form-encoded query a bare plus means a space, so the version 2.0.0+19 has to travel with
// %2B; otherwise the server would read "2.0.0 19". The test checks both ends: the encoded address
// here and the decoded parameters the server recorded.
TEST_F(UpdateCheckTest, FindsANewerReleaseWithAQueryAFormDecoderReads) {
    UpdateService service(dependencies());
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

    // This is the request as the server decoded it, so the plus is back in place.
    const Json request = s_service->requests().back();
    EXPECT_EQ(request["method"], "GET");
    EXPECT_EQ(request["params"], (Json{{"channel", "stable"}, {"currentVersion", "2.0.0+19"}}));
}

// Each row sets the server's behaviour through switches and names the outcome. A record without a
// version is not an error: it reads as 0.0.0, which is older than the running 2.0.0. A 404, a 503,
// a non-object and a body that isn't JSON do fail the check.
TEST_F(UpdateCheckTest, Outcomes) {
    const struct {
        const char* name;
        Json switches;
        std::optional<bool> available; // nothing: the check fails
        // Matched as a part of the message, and looked at just in the rows that expect a failure.
        const char* failure;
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
        // The server is shared and keeps its switches, so without this reset a row would also run
        // under those of the rows before it.
        ASSERT_EQ(s_service->post(QStringLiteral("/__test/reset-switches"), Json::object()).status, 200);
        ASSERT_TRUE(s_service->setSwitches(c.switches)) << c.name;
        UpdateService service(dependencies());
        const auto ended = endOf(service.checkForUpdates());
        if (c.available) {
            // Stops the test before the next line dereferences a value that isn't there.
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

// With the trickle off the head of the answer is late, and with it on the body is. Both must end
// at the same 400 ms limit, but with different failures, so the user-facing text tells which phase
// ran out.
TEST_F(UpdateCheckTest, TheLimitCoversTheWholeAnswer) {
    // A body that keeps trickling in would never trip an idle time-out.
    for (const bool trickle : {false, true}) {
        ASSERT_TRUE(s_service->setSwitches({{"updateSlow", {{"ms", 3000}, {"body", trickle}}}}));
        auto d = dependencies();
        d.checkLimit = 400ms;
        UpdateService service(d);
        QElapsedTimer clock;
        clock.start();
        const auto ended = endOf(service.checkForUpdates());
        EXPECT_FALSE(ended.value) << trickle;
        // The server takes 3000 ms, so finishing under 2500 proves the check gave up by itself,
        // while leaving about two seconds of slack above the limit for a slow machine.
        EXPECT_LT(clock.elapsed(), 2500) << trickle;
        EXPECT_EQ(ended.failure, HttpClient::failureText(
                                     trickle ? HttpFailure::AnswerTimeout : HttpFailure::HeadTimeout, 400ms));
    }
}

TEST_F(UpdateCheckTest, ARunningBuildThatIsNoWholeNumberFailsTheCheck) {
    // The offered version equals the running 2.0.0, which forces the comparison on to the build
    // numbers. With any other version "19b" would not be looked at and the check would succeed.
    ASSERT_TRUE(s_service->setSwitches({{"updateRelease", {{"version", "2.0.0"}}}}));
    auto d = dependencies();
    d.runningBuildNumber = QStringLiteral("19b");
    // The temporary service lives until the end of this full expression, and `endOf` runs the task
    // to its end within it.
    const auto ended = endOf(UpdateService(d).checkForUpdates());
    EXPECT_FALSE(ended.value);
    EXPECT_TRUE(ended.failure.contains(QStringLiteral("19b")));
}

TEST_F(UpdateCheckTest, AnUnreachableServiceFailsWithoutRetrying) {
    auto d = dependencies();
    // Nothing is expected to listen on this loopback port, so the connection is refused at once.
    // The text compared below is the one for a refusal, not for a time-out.
    d.baseUrl = QStringLiteral("http://127.0.0.1:1");
    const auto ended = endOf(UpdateService(d).checkForUpdates());
    EXPECT_FALSE(ended.value);
    EXPECT_EQ(ended.failure, QStringLiteral("Сервер не принимает соединения"));
}

} // namespace
