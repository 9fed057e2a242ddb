#include "platform/http/http_server.h"

#include <QTcpSocket>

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

HttpServer::HttpServer(HttpConnectionOptions options, HttpServerConnection::Handler handler, QObject* parent)
    : QObject(parent), m_options(options), m_handler(std::move(handler)),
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

bool HttpServer::evictIdle() {
    HttpServerConnection* longest = nullptr;
    qint64 since = 0;
    for (HttpServerConnection* c : std::as_const(m_connections)) {
        if (const auto idle = c->idleSince(); idle && (longest == nullptr || *idle < since)) {
            longest = c;
            since = *idle;
        }
    }
    if (longest == nullptr) {
        return false;
    }
    m_connections.remove(longest);
    longest->abort();
    return true;
}

void HttpServer::onNewConnection() {
    while (m_server.hasPendingConnections() &&
           (m_connections.size() < m_options.maxConnections || evictIdle())) {
        QTcpSocket* socket = m_server.nextPendingConnection();
        if (socket == nullptr) {
            break;
        }
        auto* connection = new HttpServerConnection(socket, m_options, m_handler, this, m_ledger);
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
    const bool full = m_connections.size() >= m_options.maxConnections &&
                      std::none_of(m_connections.cbegin(), m_connections.cend(),
                                   [](const HttpServerConnection* c) { return c->idleSince().has_value(); });
    if (m_acceptBlocked || full) {
        m_server.pauseAccepting();
        if (full && !m_acceptRetry.isActive()) {
            m_acceptRetry.start(100); // a busy connection may have gone idle by then
        }
    } else {
        m_server.resumeAccepting();
        if (m_server.hasPendingConnections()) {
            QMetaObject::invokeMethod(this, &HttpServer::onNewConnection, Qt::QueuedConnection);
        }
    }
}

} // namespace velmora
