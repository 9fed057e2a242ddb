// The mock server program as the benchmarks use it: a project file in, a loopback port out, one
// log line per request.

#include "platform/http/raw_http_client.h"
#include "platform/json/json.h"
#include "support/tool_run.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// The full path is needed because the first test starts the program through QProcess itself, so
// that it can talk to the server while it runs.
const QString kProgram = QStringLiteral(VELMORA_BINARY_DIR "/velmora-mock-serve");

// The file is closed on return, so its content is complete before the program opens it.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& content) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

TEST(MockServeCli, ServesTheProjectAndLogsEachRequest) {
    QTemporaryDir dir;
    // The route takes an integer id of at least 1 and sends it back in the response, so one route
    // gives both a valid and a refused request.
    const QString project = writeFile(
        dir, "faker_project.json",
        R"({"schemaVersion":1,"name":"p","port":3000,"routes":[{"id":"r","name":"r","method":"GET",)"
        R"("path":"/user/{id}","enabled":true,"pathParams":[{"name":"id","type":"integer","min":"1"}],)"
        R"("response":{"type":"json","code":200,"fields":[{"name":"id","type":"integer",)"
        R"("reference":"req.params.id"},{"name":"active","type":"boolean"}]}}],"groups":[]})");
    QProcess server;
    // Port 0 lets the system pick a free port, so the test does not collide with another server.
    server.start(kProgram, {"--project", project, "--port", "0"});
    ASSERT_TRUE(server.waitForStarted(5000));
    QByteArray banner;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Output may arrive in pieces, so it is collected until the line is complete; the port
            // could otherwise be cut off.
            banner += server.readAllStandardOutput();
            return banner.contains('\n');
        },
        std::chrono::milliseconds(10000)))
        << server.readAllStandardError().toStdString();
    ASSERT_TRUE(banner.startsWith("listening on 127.0.0.1:")) << banner.toStdString();
    // The prefix checked above is 23 characters long. Text that is not a number becomes 0, which
    // the next line rejects.
    const auto port = static_cast<quint16>(banner.trimmed().mid(23).toUInt());
    ASSERT_GT(port, 0);

    RawHttpClient c(port);
    // Both requests go out in one write on one connection, and the replies have to come back in
    // the same order: 42 is accepted, 0 is below the minimum.
    c.send("GET /user/42 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /user/0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const auto ok = c.read();
    const auto invalid = c.read();
    ASSERT_TRUE(ok && invalid);
    EXPECT_EQ(ok->status, 200);
    const Json body = parseJson(ok->body.toStdString());
    // The id is expected as the number 42, not as the text taken from the path.
    EXPECT_EQ(body["id"], Json(42));
    EXPECT_TRUE(body["active"].is_boolean());
    EXPECT_EQ(invalid->status, 400);

    // The server has to end on this request by itself with code 0; being killed by the signal
    // would count as a crash exit.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(5000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    // Read after the process has ended, so no log line is still on its way. Without trimmed() the
    // last line break would add an empty third entry.
    const QList<QByteArray> lines = server.readAllStandardError().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    // The trailing space shows that another field follows the status; its value is not checked.
    EXPECT_TRUE(lines[0].startsWith("GET /user/42 200 ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("GET /user/0 400 ")) << lines[1].toStdString();
}

TEST(MockServeCli, RefusesWhatItCannotServe) {
    QTemporaryDir dir;
    const QString notJson = writeFile(dir, "bad.json", "[1,");
    // An empty object is accepted as a project, so the cases that use it fail because of the port
    // alone. 65536 is one above the largest port number.
    const QString valid = writeFile(dir, "ok.json", "{}");
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--project", dir.filePath(QStringLiteral("missing.json"))}, "cannot read"},
        {{"--project", notJson}, "is not a JSON object"},
        {{"--project", valid, "--port", "65536"}, "invalid port 65536"},
        {{"--project", valid, "--port", "x"}, "invalid port x"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool("velmora-mock-serve", c.args, {}, std::chrono::seconds(10));
        // Refused input ends the program with code 2 and a message on standard error.
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_TRUE(run.err.contains(c.message)) << c.message;
    }
}

} // namespace
