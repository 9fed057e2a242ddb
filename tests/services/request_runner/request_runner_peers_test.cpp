// Runs against real servers on loopback: Node's http and https modules and openssl s_server,
// with certificates made for the test.

#include "request_runner_fixture.h"
#include "support/test_peers.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The certificates are made once for the suite and shared by the tests; each test starts its own
// server processes, so no connection or port carries over.
class RealPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs = std::make_unique<TestCertificates>();
        ASSERT_TRUE(certs->create()) << certs->lastError().toStdString();
        localhost = certs->server(QStringLiteral("localhost"), {"DNS:localhost", "IP:127.0.0.1"});
        // Comes from the same authority as the one above, so a client that trusts the root can
        // object to nothing but the name.
        other = certs->server(QStringLiteral("other"), {"DNS:other.example"});
        ASSERT_FALSE(localhost.first.isEmpty()) << certs->lastError().toStdString();
        ASSERT_FALSE(other.first.isEmpty());
    }
    // A static member would otherwise live until the program exits; the certificates are let go as
    // soon as the suite is done.
    static void TearDownTestSuite() { certs.reset(); }

    // Adds the test root to the system roots instead of replacing them. The list is captured by
    // value because the service calls the lambda after this function has returned.
    static RequestRunnerService trusting(QList<QSslCertificate> roots) {
        RequestRunnerService::Dependencies d;
        d.tlsConfiguration = [roots] {
            QSslConfiguration c = QSslConfiguration::defaultConfiguration();
            c.setCaCertificates(QSslConfiguration::systemCaCertificates() + roots);
            return c;
        };
        return RequestRunnerService(d);
    }

    static ApiRequestDefinition request(const char* method, const char* path,
                                        const QString& mode = ApiBodyModes::None,
                                        QList<ApiBodyFieldDefinition> fields = {}) {
        ApiRequestDefinition::Fields f;
        f.id = QStringLiteral("r");
        f.method = QString::fromLatin1(method);
        f.path = QString::fromUtf8(path);
        f.bodyMode = mode;
        f.bodyFields = std::move(fields);
        return ApiRequestDefinition(f);
    }

    // Reads result(), so the run must have ended with done.
    static Json bodyJson(const RunRecord& r) { return parseJson(r.result().bodyBytes.toStdString()); }

    static inline std::unique_ptr<TestCertificates> certs;
    static inline std::pair<QString, QString> localhost;
    static inline std::pair<QString, QString> other;
};

TEST_F(RealPeers, NodeHttp) {
    // Node parses the request with its own HTTP code and echoes what it understood, which checks
    // the client against an independent reader.
    PortPeer node;
    ASSERT_TRUE(startNodePeer(node, QStringLiteral("http"))) << node.output().toStdString();
    const auto project =
        projectWith(QStringLiteral("http://127.0.0.1:%1").arg(node.port()), bearer("secret"));
    const RequestRunnerService service;

    const RunRecord echo =
        runToEnd(service, request("PUT", "/echo?x=1", ApiBodyModes::Json), project, "{\"a\":1}");
    ASSERT_EQ(echo.last->stage, RequestStage::done) << echo.lines.join(u" | ").toStdString();
    // Skips the resolving and connecting lines. The 7 bytes are the body {"a":1}.
    EXPECT_EQ(echo.lines.mid(2, 2), QStringList({QStringLiteral("sending 7 Б"), "waiting"}));
    const Json seen = bodyJson(echo);
    EXPECT_EQ(seen["method"], "PUT");
    EXPECT_EQ(seen["url"], "/echo?x=1");
    // Node reports header names in lower case, whatever case they were sent in.
    EXPECT_EQ(seen["headers"]["authorization"], "Bearer secret");
    EXPECT_EQ(seen["headers"]["content-type"], "application/json");
    EXPECT_EQ(seen["body"], "{\"a\":1}");
    EXPECT_EQ(echo.result().headers.value(QStringLiteral("content-type")),
              QStringLiteral("application/json"));
    EXPECT_TRUE(echo.result().isJson());

    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("notes.csv"), "a,b\r\n1,2");
    // Each line of the body text is one form field. The two "name" lines arrive as two parts in
    // their order, then the file part, with its type taken from .csv and its CRLF unchanged.
    const RunRecord form =
        runToEnd(service, request("POST", "/form", ApiBodyModes::FormData, {fileField("sheet", file)}),
                 project, QStringLiteral("name=Имя Фамилия\nname=second"));
    ASSERT_EQ(form.last->stage, RequestStage::done);
    EXPECT_EQ(
        bodyJson(form),
        parseJson(std::string_view(
            R"([["name","Имя Фамилия"],["name","second"],["sheet","notes.csv","text/csv","a,b\r\n1,2"]])")));
    // Unlike form data, a repeated key keeps its last value here: two "q" lines arrive as one
    // pair.
    const RunRecord urlencoded = runToEnd(service, request("POST", "/form", ApiBodyModes::UrlEncoded),
                                          project, QStringLiteral("q=a+b&c\nq=last"));
    EXPECT_EQ(bodyJson(urlencoded), parseJson(std::string_view(R"([["q","last"]])")));

    const RunRecord chunked = runToEnd(service, request("GET", "/chunked"), project);
    // The chunk sizes are gone and the pieces joined, while the header that announced the chunks
    // stays in the answer.
    EXPECT_EQ(chunked.result().bodyBytes, "one two three");
    EXPECT_EQ(chunked.result().headers.value(QStringLiteral("transfer-encoding")), QStringLiteral("chunked"));
    // A HEAD answer ends with its headers, whatever body length they announce. A client that
    // waited for the body would hang until its time limit.
    EXPECT_EQ(runToEnd(service, request("HEAD", "/echo"), project).result().bodyBytes, "");
    // 204 and 304 have no body by the HTTP rules, so those runs must end at the headers. 404 and
    // 500 end as done too: failed means that no usable answer came, not that the server reported
    // an error.
    for (const int status : {204, 304, 404, 500}) {
        const QByteArray path = "/status/" + QByteArray::number(status);
        const RunRecord r = runToEnd(service, request("GET", path.constData()), project);
        ASSERT_EQ(r.last->stage, RequestStage::done) << status;
        EXPECT_EQ(r.result().statusCode, status);
    }
}

TEST_F(RealPeers, NodeHttps) {
    PortPeer node;
    ASSERT_TRUE(startNodePeer(node, QStringLiteral("https"), localhost.first, localhost.second))
        << node.output().toStdString();
    const QString port = QString::number(node.port());
    const RequestRunnerService trusted = trusting(certs->ca());
    // Has no TLS configuration of its own, so the root made for the test is unknown to it and the
    // handshake must fail.
    const RequestRunnerService systemRootsOnly;
    // The connecting line shows the resolved address, while the handshake line shows the host from
    // the URL, which is the name the certificate is checked against.
    const struct {
        const char* name;
        const RequestRunnerService* service;
        QString base;
        QStringList stages; // the failure's text is checked by its beginning
    } cases[] = {
        {"trusted by name",
         &trusted,
         "https://localhost:" + port,
         {"resolving localhost", "connecting 127.0.0.1:" + port, "handshake localhost",
          QStringLiteral("sending без тела"), "waiting", "done"}},
        {"trusted by address",
         &trusted,
         "https://127.0.0.1:" + port,
         {"resolving 127.0.0.1", "connecting 127.0.0.1:" + port, "handshake 127.0.0.1",
          QStringLiteral("sending без тела"), "waiting", "done"}},
        {"unknown root",
         &systemRootsOnly,
         "https://localhost:" + port,
         {"resolving localhost", "connecting 127.0.0.1:" + port, "handshake localhost", "failed TLS: "}},
    };
    for (const auto& c : cases) {
        const RunRecord r = runToEnd(*c.service, request("GET", "/echo"), projectWith(c.base));
        // The sizes are compared first and fatally, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(r.lines.size(), c.stages.size()) << c.name << ": " << r.lines.join(u" | ").toStdString();
        for (qsizetype i = 0; i < r.lines.size(); ++i) {
            EXPECT_TRUE(r.lines[i].startsWith(c.stages[i])) << c.name << ": " << r.lines[i].toStdString();
        }
    }
}

TEST_F(RealPeers, CertificateForAnotherName) {
    PortPeer node;
    ASSERT_TRUE(startNodePeer(node, QStringLiteral("https"), other.first, other.second))
        << node.output().toStdString();
    // The root is trusted and the chain is good; the certificate names other.example while the URL
    // says localhost, so the name check alone can stop this run.
    const RunRecord r = runToEnd(trusting(certs->ca()), request("GET", "/echo"),
                                 projectWith(QStringLiteral("https://localhost:%1").arg(node.port())));
    ASSERT_EQ(r.last->stage, RequestStage::failed);
    // The Tls kind is what puts "TLS: " in front of the message in the detail.
    EXPECT_EQ(r.last->error->kind, RequestRunError::Kind::Tls);
    EXPECT_EQ(*r.last->detail, QStringLiteral("TLS: Сертификат сервера выдан для другого имени"));
}

TEST_F(RealPeers, AlternativeNamesDecideWhenACertificateHasThem) {
    // The subject's common name counts only for a certificate without alternative names.
    const struct {
        const char* name;
        QString commonName;
        QStringList altNames;
        QString host;
        bool accepted;
    } cases[] = {
        {"common name only", QStringLiteral("localhost"), {}, QStringLiteral("localhost"), true},
        {"alternative name in other letters",
         QStringLiteral("x"),
         {"DNS:LocalHost"},
         QStringLiteral("localhost"),
         true},
        {"common name matches, alternative name does not",
         QStringLiteral("localhost"),
         {"DNS:other.example"},
         QStringLiteral("localhost"),
         false},
        {"an address named only as a DNS name",
         QStringLiteral("127.0.0.1"),
         {"DNS:localhost"},
         QStringLiteral("127.0.0.1"),
         false},
    };
    for (const auto& c : cases) {
        const auto [cert, key] = certs->server(c.commonName, c.altNames);
        ASSERT_FALSE(cert.isEmpty()) << c.name << ": " << certs->lastError().toStdString();
        PortPeer server;
        // Port 0 lets the system choose a free port; s_server prints the chosen one after the
        // marker text passed as the last argument.
        ASSERT_TRUE(server.start(QStringLiteral("openssl"),
                                 {"s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key, "-www"},
                                 QStringLiteral("ACCEPT 127.0.0.1:")))
            << server.output().toStdString();
        const RunRecord r =
            runToEnd(trusting(certs->ca()), request("GET", "/"),
                     projectWith(QStringLiteral("https://%1:%2").arg(c.host).arg(server.port())));
        // Must hold before the checks below, which dereference last and take the last line.
        ASSERT_TRUE(r.ended()) << c.name;
        if (c.accepted) {
            EXPECT_EQ(r.last->stage, RequestStage::done)
                << c.name << ": " << r.lines.join(u" | ").toStdString();
        } else {
            // The whole line is compared, so a handshake that failed for another reason, such as
            // an unknown root, does not pass as a name mismatch.
            EXPECT_EQ(r.lines.last(),
                      QStringLiteral("failed TLS: Сертификат сервера выдан для другого имени"))
                << c.name << ": " << r.lines.join(u" | ").toStdString();
            EXPECT_EQ(r.last->error->kind, RequestRunError::Kind::Tls) << c.name;
        }
    }
}

TEST_F(RealPeers, HttpsToHttpRedirectLeavesCredentialsBehind) {
    PortPeer plain;
    PortPeer secure;
    ASSERT_TRUE(startNodePeer(plain, QStringLiteral("http")));
    ASSERT_TRUE(startNodePeer(secure, QStringLiteral("https"), localhost.first, localhost.second));
    const QString to = QStringLiteral("http://localhost:%1/echo").arg(plain.port());
    // The target is percent-encoded so that its colons and slashes stay inside the one query
    // parameter.
    const QByteArray path = "/redirect?to=" + QUrl::toPercentEncoding(to);
    ApiRequestDefinition::Fields f = request("GET", path.constData()).fields();
    // Cookie and the bearer token count as credentials and must be dropped; X-Plain shows that
    // ordinary headers still follow the redirect.
    f.headers = {header("Cookie", "session=1"), header("X-Plain", "kept")};
    const RunRecord r =
        runToEnd(trusting(certs->ca()), ApiRequestDefinition(f),
                 projectWith(QStringLiteral("https://localhost:%1").arg(secure.port()), bearer("secret")));
    ASSERT_EQ(r.last->stage, RequestStage::done) << r.lines.join(u" | ").toStdString();
    // Two hosts are resolved but one handshake is made: the second request goes out over plain
    // HTTP, where the credentials would be readable on the way.
    EXPECT_EQ(r.lines.count(QStringLiteral("handshake localhost")), 1);
    EXPECT_EQ(r.lines.count(QStringLiteral("resolving localhost")), 2);
    // The body comes from /echo on the plain server, so these are the headers of the second
    // request, not of the first.
    const Json headers = bodyJson(r)["headers"];
    EXPECT_FALSE(headers.contains("authorization"));
    EXPECT_FALSE(headers.contains("cookie"));
    EXPECT_EQ(headers["x-plain"], "kept");
}

TEST_F(RealPeers, OpensslServer) {
    // s_server -www answers HTTP/1.0 with a body that runs to the close, over TLS.
    PortPeer server;
    ASSERT_TRUE(server.start(
        QStringLiteral("openssl"),
        {"s_server", "-accept", "127.0.0.1:0", "-cert", localhost.first, "-key", localhost.second, "-www"},
        QStringLiteral("ACCEPT 127.0.0.1:")))
        << server.output().toStdString();
    // With no length in the answer, the end of the TLS connection is the end of the body, and the
    // run has to take that as success.
    const RunRecord r = runToEnd(trusting(certs->ca()), request("GET", "/"),
                                 projectWith(QStringLiteral("https://localhost:%1").arg(server.port())));
    ASSERT_EQ(r.last->stage, RequestStage::done) << r.lines.join(u" | ").toStdString();
    EXPECT_EQ(r.result().statusCode, 200);
    EXPECT_TRUE(r.result().isHtml());
    // A phrase from the status page that -www serves, which shows that the body was decrypted and
    // read.
    EXPECT_TRUE(r.result().bodyBytes.contains("Ciphers supported in s_server binary"))
        << r.result().bodyBytes.left(300).toStdString();
}

} // namespace
