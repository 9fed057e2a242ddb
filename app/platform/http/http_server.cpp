#include "platform/http/http_server.h"

#include <QTcpSocket>
#include <QVarLengthArray>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace velmora {

HttpServer::HttpServer(HttpConnectionOptions options, HttpServerConnection::Handler handler, QObject* parent,
                       const Clock& clock)
    : QObject(parent), m_options(options), m_handler(std::move(handler)), m_clock(&clock),
      m_ledger(std::make_shared<HttpWriteLedger>(options.maxPendingWriteTotal)) {
    m_server.setMaxPendingConnections(128);
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
    m_acceptRetry.setSingleShot(true);
    connect(&m_acceptRetry, &QTimer::timeout, this, [this] {
        m_acceptBlocked = false;
        updateAccepting();
    });
    connect(&m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        // Out of descriptors and the like: stop accepting for a moment instead of spinning.
        m_acceptBlocked = true;
        updateAccepting();
        m_acceptRetry.start(100);
    });
}

HttpServer::~HttpServer() {
    close();
}

std::optional<QString> HttpServer::listen(quint16 port) {
    if (m_server.isListening()) {
        return std::nullopt;
    }
#ifdef Q_OS_UNIX
    // Our own bind, so a failure carries the system's own text; SO_REUSEADDR only lets us rebind
    // over connections in TIME_WAIT, it never lets a second listener share the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return error;
    }
    if (!m_server.setSocketDescriptor(fd)) {
        ::close(fd);
        return m_server.errorString();
    }
#else
    if (!m_server.listen(QHostAddress::LocalHost, port)) {
        return m_server.errorString();
    }
#endif
    return std::nullopt;
}

quint16 HttpServer::port() const {
    return m_server.isListening() ? m_server.serverPort() : 0;
}

void HttpServer::close() {
    m_server.close();
    m_acceptRetry.stop();
    const auto connections = m_connections;
    m_connections.clear();
    for (HttpServerConnection* c : connections) {
        c->abort();
    }
}

qsizetype HttpServer::heldBackCount() const {
    return std::count_if(m_connections.cbegin(), m_connections.cend(),
                         [](const HttpServerConnection* c) { return c->isHeldBack(); });
}

namespace {

// Whether a has sent its request more slowly than b: fewer bytes per microsecond, so that of those
// that sent nothing the one waiting longest goes first. Only ranks connections already slow.
bool slower(const HttpServerConnection::Waiting& a, const HttpServerConnection::Waiting& b,
            std::chrono::microseconds now) {
    const auto span = [now](const HttpServerConnection::Waiting& w) {
        return static_cast<double>(std::max<qint64>(1, (now - w.since).count()));
    };
    const double lhs = static_cast<double>(a.bytes) * span(b);
    const double rhs = static_cast<double>(b.bytes) * span(a);
    return lhs != rhs ? lhs < rhs : a.since < b.since;
}

// Connections found holding unread input are passed over; this many at most are tried per newcomer.
constexpr int kEvictionTries = 8;

} // namespace

// Judged by a fixed floor, not against the others: an honest slow client beside fast ones, or
// one that has had no time yet to send, is never taken for an attacker.
bool HttpServer::isSlow(const HttpServerConnection::Waiting& w, std::chrono::microseconds now) const {
    if (w.betweenRequests) {
        return false; // its own idle timeout ends it
    }
    const qint64 span = (now - w.since).count();
    if (span < qint64{m_options.slowGraceMs} * 1000) {
        return false;
    }
    return static_cast<double>(w.bytes) * 1e6 <
           static_cast<double>(m_options.slowFloorBytesPerSecond) * static_cast<double>(span);
}

bool HttpServer::evictSlowest() {
    const std::chrono::microseconds now = m_clock->steady();
    QVarLengthArray<const HttpServerConnection*, kEvictionTries> passed;
    for (int tries = 0; tries < kEvictionTries; ++tries) {
        HttpServerConnection* slowest = nullptr;
        HttpServerConnection::Waiting worst;
        for (HttpServerConnection* c : std::as_const(m_connections)) {
            const auto w = c->waiting();
            if (w && isSlow(*w, now) && (slowest == nullptr || slower(*w, worst, now)) &&
                !passed.contains(c)) {
                slowest = c;
                worst = *w;
            }
        }
        if (slowest == nullptr) {
            return false;
        }
        // A request the client has sent but the socket has not read yet is in the system's
        // buffer: cutting the connection now would drop it while the client waits for its answer.
        // Asked of the chosen one only, as it costs a system call.
        if (slowest->hasUnreadInput()) {
            passed.append(slowest);
            continue;
        }
        m_connections.remove(slowest);
        slowest->abort();
        return true;
    }
    return false;
}

void HttpServer::onNewConnection() {
    while (m_server.hasPendingConnections() &&
           (m_connections.size() < m_options.maxConnections || evictSlowest())) {
        QTcpSocket* socket = m_server.nextPendingConnection();
        if (socket == nullptr) {
            break;
        }
        auto* connection = new HttpServerConnection(socket, m_options, m_handler, this, m_ledger, *m_clock);
        m_connections.insert(connection);
        connect(connection, &HttpServerConnection::closed, this, [this, connection] {
            m_connections.remove(connection);
            updateAccepting();
        });
    }
    updateAccepting();
}

void HttpServer::updateAccepting() {
    if (!m_server.isListening()) {
        return;
    }
    const std::chrono::microseconds now = m_clock->steady();
    const bool full =
        m_connections.size() >= m_options.maxConnections &&
        std::none_of(m_connections.cbegin(), m_connections.cend(), [&](const HttpServerConnection* c) {
            const auto w = c->waiting();
            return w && isSlow(*w, now);
        });
    if (m_acceptBlocked || full) {
        m_server.pauseAccepting();
        if (full && !m_acceptRetry.isActive()) {
            m_acceptRetry.start(100); // a connection may have fallen below the floor by then
        }
    } else {
        m_server.resumeAccepting();
        if (m_server.hasPendingConnections()) {
            QMetaObject::invokeMethod(this, &HttpServer::onNewConnection, Qt::QueuedConnection);
        }
    }
}

} // namespace velmora
