#pragma once
// One accepted connection of the HTTP server: it owns the socket, feeds the parser, hands each
// request to the server's handler and writes the answer. One request is in flight at a time, so
// pipelined requests are answered in order; an idle or stalled connection is closed by a timer.
// While a request is answered the socket reads nothing more, so a client that half-closes after
// its requests still gets every answer.

#include "platform/http/http_request_parser.h"
#include "platform/http/http_response.h"
#include "platform/time/clock.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

struct HttpConnectionOptions {
    HttpRequestLimits limits;
    int idleTimeoutMs = 120'000;   // no request in flight and nothing received
    int requestTimeoutMs = 30'000; // from the first byte of a request to the end of its body
    int lingerMs = 2'000;          // reading and dropping input after an answer that closes
    qint64 lingerBytes = 4 * 1024 * 1024;
    qint64 maxPendingWrite = 4 * 1024 * 1024; // stop taking requests while this much is unsent
    // Unsent answers of all the server's connections together: the connections holding some
    // share it, and one holding more than its share takes no requests until its client has read.
    qint64 maxPendingWriteTotal = 64 * 1024 * 1024;
    // Open connections at most; at the cap a new client takes the place of a slow one: one that,
    // past its grace since it was accepted or its request began, has sent below the floor rate
    // since then. A connection idle between requests is never slow: its idle timeout ends it.
    qsizetype maxConnections = 1000;
    int slowGraceMs = 500;
    qint64 slowFloorBytesPerSecond = 256;
};

// The bytes written to the connections of one server and not yet sent.
class HttpWriteLedger {
public:
    explicit HttpWriteLedger(qint64 limit) : m_limit(limit) {}

    // A connection holds now unsent bytes where it held before.
    void update(qint64 before, qint64 now);
    // What a connection holding unsent bytes may hold and still take requests.
    qint64 share() const { return m_limit / std::max<qint64>(1, m_holders); }
    bool overLimit() const { return m_total > m_limit; }
    qint64 total() const { return m_total; }
    qint64 peak() const { return m_peak; }

private:
    qint64 m_limit;
    qint64 m_total = 0;
    qint64 m_peak = 0;
    qint64 m_holders = 0;
};

class HttpServerConnection : public QObject {
    Q_OBJECT

public:
    // Called for every complete request, and for a request whose body passed the limit
    // (bodyTooLarge set) or could not be read (bodyError set), with no body; the connection closes
    // after answering those. The handler answers through respond(), now or later.
    using Handler = std::function<void(HttpServerConnection*, HttpRequest)>;

    // The ledger, when given, is shared by the server's connections; the clock dates what
    // waiting() tells.
    HttpServerConnection(QTcpSocket* socket, HttpConnectionOptions options, Handler handler, QObject* parent,
                         std::shared_ptr<HttpWriteLedger> ledger = {}, const Clock& clock = Clock::system());
    ~HttpServerConnection() override;

    // Answers the request in flight; ignored when there is none.
    void respond(const HttpResponse& response);
    // Cuts the connection at once.
    void abort();

    QByteArray peerAddress() const;
    // A connection waiting for its client to send (not yet sent a request, idle after answering
    // one, or in the middle of a request's head or body): since when (the clock's steady reading)
    // and how many bytes came meanwhile. None while it answers, closes, or holds input it has not
    // parsed yet.
    struct Waiting {
        std::chrono::microseconds since{};
        qint64 bytes = 0;
        bool betweenRequests = false; // it has answered a request and nothing of the next has come
    };
    std::optional<Waiting> waiting() const;
    // Whether the system holds input the socket has not read yet: a request the client may wait
    // to have answered.
    bool hasUnreadInput() const;
    bool isOpen() const { return !m_closed; }
    // Takes no requests until its client has read the answers it holds.
    bool isHeldBack() const { return m_heldBack; }

signals:
    // Emitted once when the connection is gone; the object deletes itself later.
    void closed();

private:
    void onReadyRead();
    void process();
    void respondWithError(int status, const QByteArray& text);
    // The socket reads on its own and closes at once when it reads the client's end of stream,
    // answers unsent or not. So while a request is answered its read buffer is kept "full" (one
    // byte of our own if need be), and freed once the answer has gone to the system.
    void holdInput();
    void releaseInput();
    void onAnswerWritten();
    void startLinger();
    void finish();
    void updateDeadlines();
    void checkDeadlines();
    // Brings the ledger to what the socket holds now.
    void accountWrites();
    // Whether it holds too many unsent bytes to take another request; it then waits until its
    // answers have gone (or its client sends more).
    bool holdBack();

    QTcpSocket* m_socket;
    HttpConnectionOptions m_options;
    Handler m_handler;
    HttpRequestParser m_parser;
    std::shared_ptr<HttpWriteLedger> m_ledger;
    qint64 m_accounted = 0; // unsent bytes as the ledger has them
    QByteArray m_input;
    QElapsedTimer m_clock;
    QTimer m_tick;
    QTimer m_lingerTimer;
    qint64 m_idleSince = -1;    // on m_clock; -1 while a request is being read or answered
    qint64 m_requestSince = -1; // when the request being read began
    const Clock* m_waitClock;
    std::chrono::microseconds m_waitSince{}; // on m_waitClock: since the connection went idle or
                                             // its request began
    qint64 m_waitBytes = 0;                  // received since m_waitSince
    bool m_answered = false;                 // at least one request answered
    bool m_inFlight = false;
    bool m_inFlightHead = false;
    bool m_inFlightKeepAlive = true;
    bool m_inFlightHttp10 = false;
    bool m_closeAfterWrite = false;
    bool m_lingering = false;
    bool m_closed = false;
    bool m_processing = false;
    bool m_holding = false;
    bool m_heldByte = false;
    bool m_heldBack = false;
    qint64 m_lingerDropped = 0;
    mutable QByteArray m_peer; // the peer's address once read
};

} // namespace velmora
