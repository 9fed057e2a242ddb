// The request runner from the command line, against our own mock server, a Node https server and
// a scripted peer.

#include "models/api_docs/api_docs_models.h"
#include "platform/http/scripted_http_peer.h"
#include "support/event_loop.h"
#include "support/test_peers.h"
#include "support/tool_run.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// What one run of the tool left behind: standard output cut into its non-empty lines, and standard
// error kept whole as text. The exit code starts at -1, a value that no test here expects.
struct SendRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// Runs the tool with nothing on its standard input and a limit of thirty seconds, far above the
// 700 ms deadline used in the last test. Blank lines are dropped, so the tests count and index
// only lines that hold text.
SendRun send(const QStringList& args) {
    const ToolRun run = runTool("velmora-send", args, {}, std::chrono::seconds(30));
    return {run.exitCode, QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            QString::fromUtf8(run.err)};
}

// Saves a project with a single request, req-1, through the program's own encoder, so the tool
// reads the format that the program writes. The file name is fixed: a second call with the same
// folder replaces the first project.
QString writeProject(const QTemporaryDir& dir, const QString& baseUrl, const QString& path,
                     QList<ApiParameterDefinition> pathParams = {}) {
    ApiRequestDefinition::Fields r;
    r.id = QStringLiteral("req-1");
    r.name = QStringLiteral("Пользователь");
    r.path = path;
    r.pathParams = std::move(pathParams);
    const ApiDocumentationProject project({.id = QStringLiteral("p"),
                                           .name = QStringLiteral("P"),
                                           .baseUrl = baseUrl,
                                           .requests = {ApiRequestDefinition(r)}});
    const QString file = dir.filePath(QStringLiteral("project.json"));
    QFile f(file);
    // ASSERT_TRUE leaves its function with a plain return, which does not compile where a QString
    // is returned. A failed open is therefore only recorded here, and the test goes on.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is flushed and closed when f goes out of scope on return, so a tool started with
    // the returned path finds the whole document.
    f.write(encodeApiDocumentationProject(project).toUtf8());
    return file;
}

// Group 1 is the status code and group 2 the size of the body; the time is matched but not
// captured, as it differs from run to run. "status 201 5 bytes in 12 ms" gives 201 and 5.
const QRegularExpression kStatusLine(QStringLiteral("^status (\\d+) (\\d+) bytes in \\d+ ms$"));

TEST(SendCli, OneLinePerStageAndTheStatus) {
    // The five bytes of "hello" match the Content-Length and are the 5 expected in the status
    // line.
    ScriptedHttpPeer peer(PeerScript::answer("HTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\nhello"));
    QTemporaryDir dir;
    const SendRun run =
        send({"--project", writeProject(dir, peer.base(), QStringLiteral("/items")), "--request", "req-1"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // This has to stop the test on a wrong count, because lines[4] below would be out of range on
    // shorter output.
    ASSERT_EQ(run.lines.size(), 5) << run.lines.join(u" | ").toStdString();
    EXPECT_EQ(run.lines.mid(0, 4),
              QStringList({"resolving 127.0.0.1", QStringLiteral("connecting 127.0.0.1:%1").arg(peer.port()),
                           QStringLiteral("sending без тела"), "waiting"}));
    const auto status = kStatusLine.match(run.lines[4]);
    ASSERT_TRUE(status.hasMatch()) << run.lines[4].toStdString();
    EXPECT_EQ(status.captured(1), "201");
    EXPECT_EQ(status.captured(2), "5");
}

TEST(SendCli, MockServerOnLocalhost) {
    // Our mock server listens on 127.0.0.1 only; the request names localhost.
    QTemporaryDir dir;
    // The mock server gets a project of its own, in a different format from the one the sender
    // reads.
    const QString mock = dir.filePath(QStringLiteral("faker_project.json"));
    QFile f(mock);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The route takes an integer id of at least 1 and refers to that same parameter for the id in
    // its answer.
    f.write(R"({"schemaVersion":1,"name":"m","port":3000,"routes":[{"id":"r","name":"r","method":"GET",)"
            R"("path":"/user/{id}","enabled":true,"pathParams":[{"name":"id","type":"integer","min":"1"}],)"
            R"("response":{"type":"json","code":200,"fields":[{"name":"id","type":"integer",)"
            R"("reference":"req.params.id"}]}}],"groups":[]})");
    // Closed by hand because f lives until the end of the test: the server starts before that and
    // must not find text still held in the buffer.
    f.close();
    PortPeer server;
    // The project file names port 3000, but the command line asks for port 0, a free one chosen by
    // the system. The rest of the test therefore takes the number from server.port().
    ASSERT_TRUE(server.start(QStringLiteral(VELMORA_BINARY_DIR "/velmora-mock-serve"),
                             {"--project", mock, "--port", "0"}, QStringLiteral("listening on 127.0.0.1:")))
        << server.output().toStdString();
    // The example gives the {id} placeholder the value 42, which is within the route's minimum of
    // 1.
    const QString project = writeProject(
        dir, QStringLiteral("http://localhost:%1").arg(server.port()), QStringLiteral("/user/{id}"),
        {ApiParameterDefinition({.name = QStringLiteral("id"), .example = QStringLiteral("42")})});
    const SendRun run = send({"--project", project, "--request", "req-1"});
    EXPECT_EQ(run.exitCode, 0) << run.lines.join(u" | ").toStdString();
    ASSERT_FALSE(run.lines.isEmpty());
    EXPECT_EQ(run.lines.first(), "resolving localhost");
    EXPECT_TRUE(run.lines.contains(QStringLiteral("connecting 127.0.0.1:%1").arg(server.port())));
    const auto status = kStatusLine.match(run.lines.last());
    ASSERT_TRUE(status.hasMatch()) << run.lines.last().toStdString();
    EXPECT_EQ(status.captured(1), "200");
}

// Calls one https server twice with the same project. The runs differ only in --ca, so that option
// alone accounts for the success of one and the failure of the other.
TEST(SendCli, ExtraRootsFromAPemFile) {
    TestCertificates certs;
    ASSERT_TRUE(certs.create()) << certs.lastError().toStdString();
    // The certificate names localhost, the host in the project's address, so the name check is met
    // and only the trust in the issuer is left to decide.
    const auto [cert, key] = certs.server(QStringLiteral("localhost"), {"DNS:localhost"});
    PortPeer node;
    ASSERT_TRUE(startNodePeer(node, QStringLiteral("https"), cert, key)) << node.output().toStdString();
    QTemporaryDir dir;
    const QString project = writeProject(dir, QStringLiteral("https://localhost:%1").arg(node.port()),
                                         QStringLiteral("/status/204"));

    const SendRun trusted = send({"--project", project, "--request", "req-1", "--ca", certs.caPath()});
    EXPECT_EQ(trusted.exitCode, 0) << trusted.lines.join(u" | ").toStdString()
                                   << trusted.errors.toStdString();
    EXPECT_TRUE(trusted.lines.contains(QStringLiteral("handshake localhost")));
    // value() gives an empty string for an index out of range, so a run without output fails the
    // match instead of reading past the list.
    EXPECT_TRUE(kStatusLine.match(trusted.lines.value(trusted.lines.size() - 1)).hasMatch());

    // The test authority is now unknown to the tool. The request was tried and failed, which is
    // exit code 1; code 2 is for commands that cannot begin.
    const SendRun untrusted = send({"--project", project, "--request", "req-1"});
    EXPECT_EQ(untrusted.exitCode, 1);
    ASSERT_FALSE(untrusted.lines.isEmpty());
    EXPECT_TRUE(untrusted.lines.last().startsWith(QStringLiteral("failed: TLS: ")))
        << untrusted.lines.last().toStdString();
}

// The exit code tells two kinds of failure apart. A request that was sent out and failed gives 1
// and a "failed:" line on standard output; a command or file that cannot be used gives 2, a
// message on standard error and no stage lines.
TEST(SendCli, FailuresAndRefusals) {
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The listener is gone at the end of this block,
        // so its number then stands for a port that this test no longer serves.
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        closedPort = s.serverPort();
    }
    QTemporaryDir dir;
    const QString project =
        writeProject(dir, QStringLiteral("http://127.0.0.1:%1").arg(closedPort), QStringLiteral("/"));
    const SendRun refused = send({"--project", project, "--request", "req-1"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.lines.value(refused.lines.size() - 1), "failed: Сервер не принимает соединения");

    QFile notJson(dir.filePath(QStringLiteral("bad.json")));
    ASSERT_TRUE(notJson.open(QIODevice::WriteOnly));
    // An array cut short, which no JSON parser accepts. Its case below expects the file's name in
    // the message.
    notJson.write("[1,");
    notJson.close();
    // Each row breaks one thing in a command that is otherwise complete. The --ca row passes the
    // project itself, a file that exists but holds no certificate, so it tests the content and not
    // the presence of the file.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--project", project}, "usage: velmora-send"},
        {{"--project", project, "--request", "nope"}, "no request with the id nope"},
        {{"--project", dir.filePath(QStringLiteral("missing.json")), "--request", "req-1"}, "cannot read"},
        {{"--project", notJson.fileName(), "--request", "req-1"}, "bad.json"},
        {{"--project", project, "--request", "req-1", "--ca", project}, "no certificate in"},
        {{"--project", project, "--request", "req-1", "--timeout-ms", "soon"}, "--timeout-ms takes"},
    };
    for (const auto& c : cases) {
        const SendRun run = send(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.message)))
            << c.message << ": " << run.errors.toStdString();
        // A stage line here would mean that the request had begun before the arguments and files
        // were checked.
        EXPECT_TRUE(run.lines.isEmpty()) << c.message;
    }
}

TEST(SendCli, PeersThatNeverFinishMeetTheDeadline) {
    // The header announces 1000 bytes while the loop adds 100 pieces of one byte each, so the body
    // would be 900 short even if every piece arrived. Data keeps coming, yet the deadline must
    // still end the run.
    PeerScript trickle{{{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", 0}}, true, 0};
    for (int i = 0; i < 100; ++i) {
        trickle.pieces.append({"a", 100});
    }
    // The message tells how far the exchange got: no answer at all, or one that began but was not
    // complete in time. An answer without a Content-Length lasts until the connection closes, so
    // an endless one is never complete. The 20000 interim answers are stopped by the limit of 32
    // and not by the clock, as their message shows.
    const struct {
        const char* name;
        PeerScript script;
        const char* last;
    } cases[] = {
        {"silent", PeerScript{{}, false, 0}, "failed: Сервер не ответил за 700 мс"},
        {"a body a byte at a time", trickle, "failed: Ответ сервера не получен целиком за 700 мс"},
        {"an endless body", PeerScript{{{"HTTP/1.1 200 OK\r\n\r\n", 0}}, false, -1},
         "failed: Ответ сервера не получен целиком за 700 мс"},
        {"a flood of interim answers",
         PeerScript{{{QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(20000), 0}}, false, 0},
         "failed: Сервер прислал больше 32 промежуточных ответов (1xx)"},
    };
    for (const auto& c : cases) {
        ScriptedHttpPeer peer(c.script);
        QTemporaryDir dir;
        const QString project = writeProject(dir, peer.base(), QStringLiteral("/"));
        // The 700 given here also stands in the expected messages, so the two must be changed
        // together.
        const SendRun run = send({"--project", project, "--request", "req-1", "--timeout-ms", "700"});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.lines.value(run.lines.size() - 1), QString::fromUtf8(c.last))
            << c.name << ": " << run.lines.join(u" | ").toStdString();
    }
}

} // namespace
