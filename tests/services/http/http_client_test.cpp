// The HTTP helper against a peer on the loopback interface that answers as each case scripts it:
// the deadlines, redirects, cookies, failure texts and the streamed download.

#include "platform/time/manual_clock.h"
#include "services/http/http_client.h"
#include "support/event_loop.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// Accepts connections, reads each request's head and hands it to the script.
class Peer {
public:
    using Script = std::function<void(QTcpSocket& socket, const QByteArray& head)>;

    // No port is given, so the system picks a free one, which url() reads back. The peer has no
    // thread of its own: its handlers run while the test's thread turns its event loop, so scripts
    // can touch the test's variables without locks.
    Peer() {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }
    // The path is put in last, so a percent sign in it cannot be taken for a place marker.
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // Takes effect for heads that arrive after the call. An empty script leaves a request recorded
    // but unanswered.
    void answer(Script script) { m_script = std::move(script); }
    const QList<QByteArray>& heads() const { return m_heads; }
    // Null once the socket is deleted, which is why callers test it before they write.
    QTcpSocket* last() const { return m_last; }

private:
    // One signal can stand for several waiting connections, so the loop takes them until none is
    // left. Each socket has its own buffer, held by the handler and released together with it.
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                // A head can arrive in several reads, so the bytes are gathered until the blank
                // line is there.
                buffer->append(socket->readAll());
                // A TLS record has no blank line to wait for. The plain answer and the close make
                // the client's handshake fail at once, where silence would let it run into its
                // time limit.
                if (buffer->startsWith('\x16')) { // a TLS client hello
                    socket->write("HTTP/1.1 400 Bad Request\r\n\r\n");
                    socket->disconnectFromHost();
                    return;
                }
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) {
                    return;
                }
                // The 4 takes in the blank line, so a recorded head ends with it and its last
                // header still has a line end after it.
                const QByteArray head = buffer->left(end + 4);
                buffer->remove(0, end + 4);
                // The head and the socket are stored before the script runs, so what a script sets
                // off already finds them through heads() and last().
                m_heads.append(head);
                m_last = socket;
                if (m_script) {
                    m_script(*socket, head);
                }
            });
        }
    }

    QTcpServer m_server;
    Script m_script;
    QList<QByteArray> m_heads;
    QPointer<QTcpSocket> m_last;
};

// The length is counted from the body, so the answer is complete as it stands. Each extra header
// must bring its own line end, because the blank line follows directly.
QByteArray reply(int status, const QByteArray& body, const QByteArray& extraHeaders = {}) {
    return "HTTP/1.1 " + QByteArray::number(status) +
           " X\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// After send, either the answer or the failure is set; the text belongs to the failure.
struct Result {
    std::optional<HttpAnswer> answer;
    std::optional<HttpFailure> failure;
    QString text;
};

class HttpClientTest : public ::testing::Test {
protected:
    // This overload makes a client without giving it a clock; tests that move time by hand pass
    // their own client to the other one.
    Result send(HttpCall call) { return send(HttpClient(m_network), std::move(call)); }
    static Result send(const HttpClient& client, HttpCall call) {
        Result out;
        try {
            // Runs the event loop until the call is done. A transport error becomes part of the
            // Result, while another kind of exception passes through and fails the test.
            out.answer = runTask(client.send(std::move(call)));
        } catch (const HttpTransportError& e) {
            out.failure = e.kind();
            out.text = e.text();
        }
        return out;
    }
    HttpCall call(const QString& url, std::chrono::milliseconds head = 8000ms) {
        HttpCall c;
        c.url = QUrl(url);
        c.headTimeout = head;
        return c;
    }

    void TearDown() override {
        // A refused TLS handshake leaves its connection to the manager's network thread; it lets
        // go of the TLS library's objects only once that connection is gone. That thread is
        // Qt's own and shows nothing a test can wait on.
        m_network.clearConnectionCache();
        // The condition is never true, so this runs the event loop for the full 100 ms.
        waitUntil([] { return false; }, 100ms);
    }

    // The calls of one test share this manager, so a cookie or a connection it kept would show up
    // in the next call.
    QNetworkAccessManager m_network;
    Peer m_peer;
};

// A sink that hands each step of the download to the test.
struct StepSink : HttpSink {
    // Both callbacks are optional; without them the sink just gathers the body.
    std::function<void()> onHead;
    std::function<void(QByteArrayView)> onPiece;
    QByteArray body;
    bool begin(const HttpHead&) override {
        if (onHead) {
            onHead();
        }
        return true;
    }
    void write(QByteArrayView piece) override {
        // The piece is added before the callback runs, so onPiece can judge by the whole body
        // received so far.
        body += piece.toByteArray();
        if (onPiece) {
            onPiece(piece);
        }
    }
};

// Time moves only through clock.advance, which makes the limit exact without waiting: at 600 ms of
// 600 the call has failed, at 599 ms the head is still in time.
TEST_F(HttpClientTest, TheHeadDeadlineIsTheCallersAndTheBodyHasNone) {
    ManualClock clock;
    HttpClient client(m_network, clock);
    // The request is at the peer: the head's time runs out, or the head comes just in time.
    m_peer.answer([&](QTcpSocket&, const QByteArray&) { clock.advance(600ms); });
    const Result late = send(client, call(m_peer.url("/p"), 600ms));
    EXPECT_EQ(late.failure, HttpFailure::HeadTimeout);
    EXPECT_EQ(late.text, QStringLiteral("Сервер не ответил за 600 мс"));
    m_peer.answer([&](QTcpSocket& socket, const QByteArray&) {
        clock.advance(599ms);
        socket.write(reply(200, "in time"));
    });
    const Result inTime = send(client, call(m_peer.url("/p"), 600ms));
    ASSERT_TRUE(inTime.answer) << inTime.text.toStdString();
    EXPECT_EQ(inTime.answer->body, "in time");

    // The head at once, the rest of the body long after the head's limit.
    m_peer.answer([](QTcpSocket& socket, const QByteArray&) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab");
    });
    StepSink sink;
    // Moves the clock 300 ms past the head's limit, but only after the head has arrived. The
    // download must go on regardless.
    sink.onHead = [&] { clock.advance(900ms); };
    sink.onPiece = [&](QByteArrayView) {
        // The peer sends "cd" only after "ab" has come through, so the body is still incomplete
        // when the limit passes. The comparison also keeps the second piece from sending it again.
        if (sink.body == "ab" && m_peer.last()) {
            m_peer.last()->write("cd");
        }
    };
    runTask(client.download(call(m_peer.url("/p"), 600ms), sink));
    EXPECT_EQ(sink.body, "abcd");
}

// The head comes at once, so its limit of 5000 ms plays no part. The first piece moves the clock
// by 700 ms, and the failure names that limit and has a kind of its own.
TEST_F(HttpClientTest, AnAnswerDeadlineCoversTheBodyToo) {
    ManualClock clock;
    HttpClient client(m_network, clock);
    m_peer.answer([](QTcpSocket& socket, const QByteArray&) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab"); // the rest never comes
    });
    HttpCall c = call(m_peer.url("/release"), 5000ms);
    c.answerTimeout = 700ms;
    StepSink sink;
    sink.onPiece = [&](QByteArrayView) { clock.advance(700ms); };
    std::optional<HttpFailure> failure;
    QString text;
    // The sink is passed to download directly, so the error is caught here and not turned into a
    // Result by send.
    try {
        runTask(client.download(std::move(c), sink));
    } catch (const HttpTransportError& e) {
        failure = e.kind();
        text = e.text();
    }
    EXPECT_EQ(failure, HttpFailure::AnswerTimeout);
    EXPECT_EQ(text, QStringLiteral("Ответ сервера не получен за 700 мс"));
    // What arrived before the deadline stays with the sink.
    EXPECT_EQ(sink.body, "ab");
}

// The second peer has the same host and another port, which is enough to make it another origin.
TEST_F(HttpClientTest, ARedirectIsFollowedWithinTheOriginOnly) {
    Peer other;
    m_peer.answer([&other](QTcpSocket& socket, const QByteArray& head) {
        if (head.startsWith("GET /away")) {
            // The Location is a full address on the other peer; the one for /here is just a path
            // and resolves against the first.
            socket.write(reply(302, "moved", "Location: " + other.url("/x").toUtf8() + "\r\n"));
        } else if (head.startsWith("GET /here")) {
            socket.write(reply(307, "moved", "Location: /target\r\n"));
        } else {
            socket.write(reply(200, "target"));
        }
    });
    HttpCall away = call(m_peer.url("/away"));
    away.headers = {{"Authorization", "Bearer secret"}};
    const Result refused = send(std::move(away));
    EXPECT_EQ(refused.failure, HttpFailure::RedirectRefused);
    EXPECT_EQ(refused.text, QStringLiteral("Сервер перенаправил запрос на другой адрес"));
    EXPECT_TRUE(other.heads().isEmpty()) << "the token must not reach another origin";

    // The caller sees the final answer with status 200, not the 307 that led to it.
    const Result followed = send(call(m_peer.url("/here")));
    ASSERT_TRUE(followed.answer) << followed.text.toStdString();
    EXPECT_EQ(followed.answer->status, 200);
    EXPECT_EQ(followed.answer->body, "target");
}

// The first answer tries to set a cookie. The second call goes to the same address through the
// same manager, so a cookie that was kept would appear in its head.
TEST_F(HttpClientTest, OurCookieGoesOutUnchangedAndNothingTheServerSetsIsKept) {
    m_peer.answer([](QTcpSocket& socket, const QByteArray&) {
        socket.write(reply(200, "{}", "Set-Cookie: sessionId=fromServer; Path=/\r\n"));
    });
    HttpCall withCookie = call(m_peer.url("/a"));
    withCookie.headers = {{"Cookie", "sessionId=ours"}};
    ASSERT_TRUE(send(std::move(withCookie)).answer);
    ASSERT_TRUE(send(call(m_peer.url("/a"))).answer);
    ASSERT_EQ(m_peer.heads().size(), 2);
    // Matched as a whole line, so an added cookie or a changed value would fail the check.
    EXPECT_TRUE(m_peer.heads()[0].contains("\r\nCookie: sessionId=ours\r\n")) << m_peer.heads()[0].data();
    // Header names have no fixed case, hence the lower-casing before the search.
    EXPECT_FALSE(m_peer.heads()[1].toLower().contains("cookie")) << m_peer.heads()[1].data();
}

TEST_F(HttpClientTest, EveryFailureHasItsKindAndATextWithoutTheQuery) {
    // Listening and closing again gives a port that was just free, so that the connection to it is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString closedUrl = QStringLiteral("http://127.0.0.1:%1/p").arg(closed.serverPort());
    closed.close();
    struct Case {
        const char* name;
        QString url;
        Peer::Script script;
        HttpFailure kind;
        QString text;
    };
    // Each address in the table carries this query, and the loop checks that no failure text
    // repeats it.
    const QString query = QStringLiteral("?token=SECRET");
    const std::vector<Case> cases = {
        {"nothing listens",
         closedUrl + query,
         {},
         HttpFailure::Refused,
         QStringLiteral("Сервер не принимает соединения")},
        {"closed before the head", m_peer.url("/p") + query,
         [](QTcpSocket& s, const QByteArray&) { s.disconnectFromHost(); }, HttpFailure::ConnectionClosed,
         QStringLiteral("Сервер закрыл соединение")},
        {"closed inside the body", m_peer.url("/p") + query,
         [](QTcpSocket& s, const QByteArray&) {
             // Ten bytes are promised and two sent, so the close falls inside the body.
             s.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab");
             s.disconnectFromHost();
         },
         HttpFailure::ConnectionClosed, QStringLiteral("Сервер закрыл соединение")},
        {"plain http where tls was asked for",
         QString(m_peer.url("/p") + query).replace("http:", "https:"),
         {},
         HttpFailure::Tls,
         QStringLiteral("Не удалось установить защищённое соединение")},
        {"unsupported scheme",
         QStringLiteral("ftp://127.0.0.1/p") + query,
         {},
         HttpFailure::UnsupportedScheme,
         QStringLiteral("Неподдерживаемый протокол адреса сервера")},
        {"relative address",
         QStringLiteral("/p") + query,
         {},
         HttpFailure::InvalidAddress,
         QStringLiteral("Некорректный адрес сервера")},
    };
    for (const Case& c : cases) {
        m_peer.answer(c.script);
        // A case that hangs would end with HeadTimeout after three seconds and fail on its kind,
        // so the test cannot stall.
        const Result out = send(call(c.url, 3000ms));
        ASSERT_TRUE(out.failure) << c.name;
        EXPECT_EQ(*out.failure, c.kind) << c.name << ": " << out.text.toStdString();
        EXPECT_EQ(out.text, c.text) << c.name;
        EXPECT_FALSE(out.text.contains(QStringLiteral("SECRET"))) << c.name << ": " << out.text.toStdString();
    }
}

// Records what a download hands over; can decline the body, fail on a write, or react to one.
class RecordingSink : public HttpSink {
public:
    // The head is recorded before the decision, so a declined download leaves it here too.
    bool begin(const HttpHead& head) override {
        heads.append(head);
        return takeBody(head);
    }
    void write(QByteArrayView piece) override {
        // Copies the bytes, since a view does not own them. This happens before the throw below,
        // so a failed write is counted as well.
        pieces.append(piece.toByteArray());
        if (failOnWrite) {
            throw std::runtime_error("disk full");
        }
        if (onWrite) {
            onWrite(pieces.size());
        }
    }
    // The total is empty when the answer does not tell its size.
    void progress(qint64 received, std::optional<qint64> total) override { steps.append({received, total}); }

    std::function<bool(const HttpHead&)> takeBody = [](const HttpHead&) { return true; };
    // Gets the number of pieces so far, so a test can react to the first one alone.
    std::function<void(qsizetype)> onWrite;
    bool failOnWrite = false;
    QList<HttpHead> heads;
    QList<QByteArray> pieces;
    QList<std::pair<qint64, std::optional<qint64>>> steps;
};

// The second half depends on the first having reached the sink. A client that held the body back
// until it was complete would never receive "def".
TEST_F(HttpClientTest, ADownloadHandsOverEachPieceBeforeTheRestIsSent) {
    m_peer.answer([](QTcpSocket& socket, const QByteArray&) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nabc");
    });
    RecordingSink sink;
    // The peer sends the rest only once the first piece reached the sink.
    sink.onWrite = [this](qsizetype written) {
        if (written == 1 && m_peer.last()) {
            m_peer.last()->write("def");
        }
    };
    const HttpHead head = runTask(HttpClient(m_network).download(call(m_peer.url("/file"), 12000ms), sink));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.size, 6);
    ASSERT_EQ(sink.heads.size(), 1);
    EXPECT_EQ(sink.pieces, (QList<QByteArray>{"abc", "def"}));
    ASSERT_FALSE(sink.steps.isEmpty());
    // The last step has both numbers at 6: all bytes received out of the announced length.
    EXPECT_EQ(sink.steps.back(), (std::pair<qint64, std::optional<qint64>>{6, 6}));
}

TEST_F(HttpClientTest, ADownloadOfUnknownSizeReportsProgressWithoutATotal) {
    m_peer.answer([](QTcpSocket& socket, const QByteArray&) {
        // Each chunk has its length in front, 3 and 2, and a chunk of length 0 ends the body. No
        // Content-Length is sent, so head.size is empty.
        socket.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    });
    RecordingSink sink;
    const HttpHead head = runTask(HttpClient(m_network).download(call(m_peer.url("/file"), 12000ms), sink));
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.size, std::nullopt);
    // Joined before comparing, because the pieces need not follow the borders of the chunks.
    EXPECT_EQ(sink.pieces.join(), "abcde");
    ASSERT_FALSE(sink.steps.isEmpty());
    // Counts 3 + 2 = 5 bytes of content; the chunk lengths and line ends are left out.
    EXPECT_EQ(sink.steps.back(), (std::pair<qint64, std::optional<qint64>>{5, std::nullopt}));
}

TEST_F(HttpClientTest, ADeclinedBodyIsNotReadAndAFailingSinkStopsTheTransfer) {
    m_peer.answer([](QTcpSocket& socket, const QByteArray& head) {
        if (head.startsWith("GET /missing")) {
            socket.write(reply(404, "not here"));
        } else {
            socket.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nfirst"); // and no more
        }
    });
    RecordingSink declining;
    // Takes the body for status 200 only. The 404 is then no error: download returns its head, and
    // the sink gets no piece.
    declining.takeBody = [](const HttpHead& head) { return head.status == 200; };
    const HttpHead missing =
        runTask(HttpClient(m_network).download(call(m_peer.url("/missing"), 12000ms), declining));
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(declining.pieces.isEmpty());

    RecordingSink failing;
    failing.failOnWrite = true;
    QElapsedTimer clock;
    clock.start();
    try {
        // The sink's own exception comes out of runTask with its type and text, not wrapped as a
        // transport error.
        runTask(HttpClient(m_network).download(call(m_peer.url("/file"), 12000ms), failing));
        ADD_FAILURE() << "a sink that cannot write must fail the download";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    // Without waiting for the 999 995 bytes that never come.
    EXPECT_LT(clock.elapsed(), 3000);
    // After the write that threw, the sink is not called with another piece.
    EXPECT_EQ(failing.pieces.size(), 1);
}

// The cut goes from the question mark to the next space and is made in each address of the text,
// for http, https and ws alike. In "h?x" no scheme comes before the question mark, so it stays.
TEST(HttpClientText, QueriesAreCutFromEveryUrlInAText) {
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

// Whole seconds are given in seconds and 250 ms in milliseconds, as are the 600 ms of the deadline
// test above.
TEST(HttpClientText, TheHeadTimeOutSaysHowLongWasWaited) {
    EXPECT_EQ(HttpClient::headTimeoutText(std::chrono::seconds(8)),
              QStringLiteral("Сервер не ответил за 8 с"));
    EXPECT_EQ(HttpClient::headTimeoutText(std::chrono::milliseconds(250)),
              QStringLiteral("Сервер не ответил за 250 мс"));
}

} // namespace
