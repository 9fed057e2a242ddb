#include "platform/http/http_server_connection.h"

#include <QHostAddress>
#include <QScopeGuard>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

namespace velmora {

namespace {

constexpr qint64 kReadBufferBytes = 256 * 1024;

} // namespace

void HttpWriteLedger::update(qint64 before, qint64 now) {
    m_total += now - before;
    m_holders += (now > 0 ? 1 : 0) - (before > 0 ? 1 : 0);
    m_peak = std::max(m_peak, m_total);
}

HttpServerConnection::HttpServerConnection(QTcpSocket* socket, HttpConnectionOptions options, Handler handler,
                                           QObject* parent, std::shared_ptr<HttpWriteLedger> ledger,
                                           const Clock& clock)
    : QObject(parent), m_socket(socket), m_options(options), m_handler(std::move(handler)),
      m_parser(options.limits), m_ledger(std::move(ledger)), m_waitClock(&clock) {
    m_socket->setParent(this);
    // Answers go out in one write each; without this, small answers wait for delayed ACKs.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Bounded reads: while a request is in flight, unread input stays in the kernel.
    m_socket->setReadBufferSize(kReadBufferBytes);
    // Deadlines are checked on a coarse tick rather than by timers restarted at every request:
    // starting and stopping timers would cost more than the rest of a small answer.
    m_clock.start();
    m_tick.setInterval(std::max(10, std::min(m_options.idleTimeoutMs, m_options.requestTimeoutMs) / 4));
    connect(&m_tick, &QTimer::timeout, this, &HttpServerConnection::checkDeadlines);
    m_tick.start();
    m_lingerTimer.setSingleShot(true);
    connect(&m_lingerTimer, &QTimer::timeout, this, &HttpServerConnection::finish);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpServerConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpServerConnection::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The peer closing its side is not an error while we still have answers to write.
        if (error != QAbstractSocket::RemoteHostClosedError || m_socket->bytesToWrite() == 0) {
            finish();
        }
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        accountWrites();
        if (m_socket->bytesToWrite() == 0) {
            onAnswerWritten();
        }
    });
    updateDeadlines();
    // Input that came with the connection is read once the owner has wired us up.
    QMetaObject::invokeMethod(this, &HttpServerConnection::onReadyRead, Qt::QueuedConnection);
}

HttpServerConnection::~HttpServerConnection() = default;

QByteArray HttpServerConnection::peerAddress() const {
    // Read once: the peer of a connection does not change, and every request asks for it.
    if (m_peer.isEmpty()) {
        const QHostAddress a = m_socket->peerAddress();
        bool ok = false;
        const quint32 v4 = a.toIPv4Address(&ok);
        if (!ok) {
            return QByteArrayLiteral("127.0.0.1");
        }
        m_peer = QHostAddress(v4).toString().toLatin1();
    }
    return m_peer;
}

std::optional<HttpServerConnection::Waiting> HttpServerConnection::waiting() const {
    if (m_closed || m_lingering || m_inFlight || m_closeAfterWrite || !m_input.isEmpty() ||
        m_socket->bytesAvailable() > 0) {
        return std::nullopt;
    }
    return Waiting{m_waitSince, m_waitBytes, m_answered && m_requestSince < 0 && m_waitBytes == 0};
}

bool HttpServerConnection::hasUnreadInput() const {
    if (m_socket->bytesAvailable() > 0) {
        return true;
    }
#ifdef Q_OS_UNIX
    int unread = 0;
    const auto fd = m_socket->socketDescriptor();
    return fd >= 0 && ::ioctl(static_cast<int>(fd), FIONREAD, &unread) == 0 && unread > 0;
#else
    return false;
#endif
}

void HttpServerConnection::onReadyRead() {
    if (m_closed) {
        return;
    }
    if (m_lingering) {
        const QByteArray dropped = m_socket->readAll();
        m_lingerDropped += dropped.size();
        if (m_lingerDropped > m_options.lingerBytes) {
            finish();
        }
        return;
    }
    process();
}

void HttpServerConnection::process() {
    if (m_processing) {
        return; // an answer given from inside the handler: the running loop goes on
    }
    m_processing = true;
    const auto done = qScopeGuard([this] { m_processing = false; });
    while (!m_closed && !m_inFlight && !m_closeAfterWrite && !holdBack()) {
        if (!m_holding && (m_input.isEmpty() || m_parser.status() == HttpRequestParser::Status::NeedMore)) {
            // What the socket holds, taken as it holds it: readAll() would first make room for
            // a whole chunk more and then cut it back, for every request.
            if (const qint64 held = m_socket->bytesAvailable(); held > 0) {
                m_input += m_socket->read(held);
                m_waitBytes += held;
            }
        }
        if (m_input.isEmpty() && m_parser.status() == HttpRequestParser::Status::NeedMore) {
            break;
        }
        const bool wasInMessage = m_parser.inMessage();
        const qsizetype used = m_parser.feed(m_input.constData(), m_input.size());
        m_input.remove(0, used);
        if (!wasInMessage && m_parser.inMessage() && m_requestSince < 0) {
            m_requestSince = m_clock.elapsed();
            // A request is ranked by its own pace, not by how long the connection sat idle before.
            m_waitSince = m_waitClock->steady();
            m_waitBytes = used + m_input.size(); // what came with its first bytes is its own too
        }
        switch (m_parser.status()) {
        case HttpRequestParser::Status::NeedMore:
            if (used == 0 && (m_holding || m_socket->bytesAvailable() == 0)) {
                break;
            }
            continue;
        case HttpRequestParser::Status::HeadComplete: {
            const HttpRequest& head = m_parser.request();
            if (head.expectContinue && (head.chunked || head.contentLength.value_or(0) > 0)) {
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                accountWrites();
            }
            m_parser.resume();
            continue;
        }
        case HttpRequestParser::Status::MessageComplete:
        case HttpRequestParser::Status::BodyTooLarge:
        case HttpRequestParser::Status::BodyFailed: {
            m_requestSince = -1;
            const bool complete = m_parser.status() == HttpRequestParser::Status::MessageComplete;
            HttpRequest request = m_parser.takeRequest();
            m_inFlight = true;
            m_inFlightHead = request.method == "HEAD";
            m_inFlightKeepAlive = request.keepAlive && complete;
            m_inFlightHttp10 = request.versionMinor == 0;
            holdInput();
            updateDeadlines();
            m_handler(this, std::move(request));
            if (!complete) {
                return; // nothing more is read after a body that was not read
            }
            continue;
        }
        case HttpRequestParser::Status::Error:
            m_processing = false;
            respondWithError(m_parser.errorStatus(), m_parser.errorText());
            return;
        }
    }
    updateDeadlines();
}

void HttpServerConnection::respond(const HttpResponse& response) {
    if (m_closed || !m_inFlight) {
        return;
    }
    m_inFlight = false;
    m_answered = true;
    const bool keepAlive = m_inFlightKeepAlive && !response.closeConnection;
    m_socket->write(serializeHttpResponse(response, m_inFlightHead, keepAlive, m_inFlightHttp10));
    m_socket->flush();
    accountWrites();
    if (!keepAlive) {
        m_closeAfterWrite = true;
    }
    if (m_socket->bytesToWrite() == 0) {
        onAnswerWritten();
    } else if (keepAlive) {
        process(); // pipelined requests already read are parsed meanwhile
    }
}

void HttpServerConnection::onAnswerWritten() {
    if (m_closed) {
        return;
    }
    if (m_closeAfterWrite) {
        startLinger();
        return;
    }
    if (!m_inFlight) {
        releaseInput();
    }
    process(); // input held back while the answer was on its way
}

void HttpServerConnection::holdInput() {
    if (m_holding) {
        return;
    }
    m_holding = true;
    m_socket->setReadBufferSize(1);
    if (m_socket->bytesAvailable() == 0) {
        m_socket->ungetChar('\0');
        m_heldByte = true;
    }
}

void HttpServerConnection::releaseInput() {
    if (!m_holding) {
        return;
    }
    m_holding = false;
    if (m_heldByte) {
        m_heldByte = false;
        m_socket->getChar(nullptr);
    }
    m_socket->setReadBufferSize(kReadBufferBytes);
}

void HttpServerConnection::respondWithError(int status, const QByteArray& text) {
    HttpResponse r = HttpResponse::standard(status);
    r.body = text;
    r.closeConnection = true;
    m_inFlight = true;
    m_inFlightHead = false;
    m_inFlightKeepAlive = false;
    respond(r);
}

void HttpServerConnection::startLinger() {
    if (m_lingering || m_closed) {
        return;
    }
    m_lingering = true;
    m_tick.stop();
    releaseInput();
    // Half-close, then read and drop what the client still sends: closing with unread input would
    // reset the connection, and the client could lose the answer before reading it.
#ifdef Q_OS_UNIX
    if (m_socket->socketDescriptor() >= 0) {
        ::shutdown(static_cast<int>(m_socket->socketDescriptor()), SHUT_WR);
    }
#endif
    m_input.clear();
    m_socket->readAll();
    m_lingerTimer.start(m_options.lingerMs);
}

void HttpServerConnection::abort() {
    if (!m_closed) {
        m_socket->abort();
        finish();
    }
}

void HttpServerConnection::finish() {
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_tick.stop();
    m_lingerTimer.stop();
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->abort();
    }
    accountWrites();
    emit closed();
    deleteLater();
}

void HttpServerConnection::updateDeadlines() {
    if (m_closed || m_lingering) {
        return;
    }
    // A request being read has its own deadline; one in flight has none.
    const qint64 idleSince = m_inFlight || m_requestSince >= 0 ? -1 : m_clock.elapsed();
    if (idleSince >= 0 && m_idleSince < 0) {
        m_waitSince = m_waitClock->steady();
        m_waitBytes = 0;
    }
    m_idleSince = idleSince;
}

void HttpServerConnection::checkDeadlines() {
    if (m_closed || m_lingering) {
        return;
    }
    const qint64 now = m_clock.elapsed();
    if (m_requestSince >= 0 && !m_inFlight && now - m_requestSince >= m_options.requestTimeoutMs) {
        if (!m_parser.headComplete()) {
            respondWithError(408, "Request Timeout");
            return;
        }
        // A body that trickles in (or never comes) cannot be read in time: the request is answered
        // and logged like any other whose body failed.
        m_parser.failBody("Тело запроса не получено за " +
                          QByteArray::number(m_options.requestTimeoutMs / 1000.0) + " с");
        process();
    } else if (m_idleSince >= 0 && now - m_idleSince >= m_options.idleTimeoutMs) {
        finish();
    }
}

bool HttpServerConnection::holdBack() {
    const qint64 held = m_socket->bytesToWrite();
    // One holding nothing is always read, so a client that reads its answers is never held up by
    // those that do not; each of those holds at most its share and one answer more.
    m_heldBack = held > m_options.maxPendingWrite ||
                 (m_ledger && held > 0 && (held > m_ledger->share() || m_ledger->overLimit()));
    return m_heldBack;
}

void HttpServerConnection::accountWrites() {
    const qint64 now = m_closed ? 0 : m_socket->bytesToWrite();
    if (m_ledger && now != m_accounted) {
        m_ledger->update(m_accounted, now);
    }
    m_accounted = now;
}

} // namespace velmora
