#include "platform/http/http_client_connection.h"

#include <QHostInfo>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

namespace velmora {

namespace {

constexpr qint64 kReadChunk = 256 * 1024;

} // namespace

HttpResolver systemHttpResolver() {
    return [](const QString& host, QObject* context, std::function<void(QList<QHostAddress>)> done) {
        QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo& info) {
            done(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>());
        });
    };
}

HttpClientConnection::HttpClientConnection(HttpUrl origin, HttpConnectOptions options, QObject* parent)
    : QObject(parent), m_origin(std::move(origin)), m_options(std::move(options)) {
    if (!m_options.resolve) {
        m_options.resolve = systemHttpResolver();
    }
    for (QTimer* t : {&m_budget, &m_attemptTimer, &m_idleTimer}) {
        t->setSingleShot(true);
    }
    connect(&m_budget, &QTimer::timeout, this,
            [this] { fail(HttpClientError::Kind::Socket, timeoutText()); });
    connect(&m_attemptTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Connecting && m_attempt + 1 < m_addresses.size()) {
            attempt(m_attempt + 1);
        } else {
            fail(HttpClientError::Kind::Socket, timeoutText());
        }
    });
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        close();
        emit lost();
    });
}

HttpClientConnection::~HttpClientConnection() {
    close();
}

QString HttpClientConnection::lookupFailedText() {
    return QStringLiteral("Не удалось разрешить адрес");
}

QString HttpClientConnection::timeoutText() const {
    const auto ms = m_options.timeout.count();
    return QStringLiteral("Истекло время ожидания соединения (%1)")
        .arg(ms % 1000 == 0 ? QString::number(ms / 1000) + QStringLiteral(" с")
                            : QString::number(ms) + QStringLiteral(" мс"));
}

std::chrono::milliseconds HttpClientConnection::remaining() const {
    return std::chrono::milliseconds(std::max<qint64>(1, m_deadline.remainingTime()));
}

bool HttpClientConnection::isIdle() const {
    return m_state == State::Idle && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpClientConnection::open() {
    if (m_state != State::New) {
        return;
    }
    m_state = State::Resolving;
    m_deadline = QDeadlineTimer(m_options.timeout);
    m_budget.start(m_options.timeout);
    emit resolving(m_origin.host);
    if (m_state != State::Resolving) {
        return;
    }
    QPointer<HttpClientConnection> self(this);
    m_options.resolve(m_origin.asciiHost, this, [self](QList<QHostAddress> addresses) {
        if (self && self->m_state == State::Resolving) {
            self->onResolved(addresses);
        }
    });
}

void HttpClientConnection::onResolved(const QList<QHostAddress>& addresses) {
    if (addresses.isEmpty()) {
        fail(HttpClientError::Kind::Socket, lookupFailedText());
        return;
    }
    m_addresses = addresses;
    attempt(0);
}

void HttpClientConnection::attempt(qsizetype index) {
    dropSocket();
    m_state = State::Connecting;
    m_attempt = index;
    if (m_origin.scheme == QLatin1String("https")) {
        auto* tlsSocket = new QSslSocket(this);
        QSslConfiguration tls = m_options.tls;
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tlsSocket->setSslConfiguration(tls);
        connect(tlsSocket, &QSslSocket::encrypted, this, &HttpClientConnection::ready);
        connect(tlsSocket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            for (const QSslError& e : errors) {
                m_tlsErrors.append(e.errorString());
            }
        });
        m_socket = tlsSocket;
    } else {
        m_socket = new QTcpSocket(this); // a plain socket: one buffer less for every byte read
    }
    // A bounded read buffer: a large answer is taken a piece per turn of the event loop, so the
    // thread that reads it is never held for long by one burst of the peer.
    m_socket->setReadBufferSize(kReadChunk);
    connect(m_socket, &QTcpSocket::connected, this, &HttpClientConnection::onConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpClientConnection::onSocketError);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpClientConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpClientConnection::onPeerClosed);
    const QHostAddress address = m_addresses[index];
    emit connecting(address, m_origin.port);
    if (m_state != State::Connecting) {
        return;
    }
    // What is left of the budget, shared by the addresses not tried yet.
    m_attemptTimer.start(remaining() / (m_addresses.size() - index));
    m_socket->connectToHost(address, m_origin.port);
}

void HttpClientConnection::dropSocket() {
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void HttpClientConnection::onConnected() {
    m_attemptTimer.stop();
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_origin.scheme != QLatin1String("https")) {
        ready();
        return;
    }
    m_state = State::Handshaking;
    emit handshake(m_origin.host);
    if (m_state != State::Handshaking) {
        return;
    }
    // The name gives both the server name sent (not for an address) and the name checked.
    auto* tlsSocket = static_cast<QSslSocket*>(m_socket);
    tlsSocket->setPeerVerifyName(m_origin.asciiHost);
    tlsSocket->startClientEncryption();
}

void HttpClientConnection::ready() {
    m_budget.stop();
    m_attemptTimer.stop();
    m_state = State::Idle;
    emit opened();
}

void HttpClientConnection::onSocketError() {
    switch (m_state) {
    case State::Connecting:
        if (m_attempt + 1 < m_addresses.size()) {
            attempt(m_attempt + 1);
        } else {
            fail(HttpClientError::Kind::Socket, m_socket->errorString());
        }
        return;
    case State::Handshaking:
        fail(HttpClientError::Kind::Tls,
             m_tlsErrors.isEmpty() ? m_socket->errorString() : m_tlsErrors.join(u"; "));
        return;
    case State::Busy:
    case State::Idle:
        if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
            onPeerClosed();
        } else if (m_state == State::Busy) {
            fail(HttpClientError::Kind::Socket, m_socket->errorString());
        } else {
            close();
            emit lost();
        }
        return;
    default:
        return;
    }
}

void HttpClientConnection::onPeerClosed() {
    if (m_state == State::Busy) {
        readAnswer(m_socket->readAll());
        if (m_state == State::Busy) {
            m_parser->finish();
            readAnswer({});
        }
    } else if (m_state == State::Idle) {
        close();
        emit lost();
    } else if (m_state == State::Connecting || m_state == State::Handshaking) {
        onSocketError();
    }
}

void HttpClientConnection::send(const QByteArray& bytes, bool headRequest) {
    if (m_state != State::Idle) {
        return;
    }
    m_idleTimer.stop();
    m_state = State::Busy;
    m_parser = std::make_unique<HttpResponseParser>(headRequest);
    m_headReported = false;
    m_socket->write(bytes);
}

void HttpClientConnection::onReadyRead() {
    if (m_state == State::Busy) {
        readAnswer(m_socket->readAll());
    } else if (m_state == State::Idle) {
        close(); // bytes nobody asked for: the connection cannot be trusted with another request
        emit lost();
    }
}

void HttpClientConnection::readAnswer(const QByteArray& bytes) {
    const bool unread = m_parser->feed(bytes) < bytes.size();
    const HttpResponseParser::State parsed = m_parser->state();
    if (!m_headReported &&
        (parsed == HttpResponseParser::State::Body || parsed == HttpResponseParser::State::Complete)) {
        m_headReported = true;
        emit headReceived(m_parser->head());
        if (m_state != State::Busy) {
            return;
        }
    }
    const QByteArray body = m_parser->takeBody();
    if (!body.isEmpty()) {
        emit bodyReceived(body);
        if (m_state != State::Busy) {
            return;
        }
    }
    if (parsed == HttpResponseParser::State::Complete) {
        // Bytes past the end of the answer would be read as the start of the next one.
        const bool keepAlive =
            m_parser->keepAlive() && !unread && m_socket->state() == QAbstractSocket::ConnectedState;
        if (keepAlive) {
            m_state = State::Idle;
            m_idleTimer.start(m_options.idleTimeout);
        } else {
            close();
        }
        m_parser.reset();
        emit responseComplete(keepAlive);
    } else if (parsed == HttpResponseParser::State::Error) {
        fail(HttpClientError::Kind::Protocol, m_parser->errorText());
    }
}

void HttpClientConnection::fail(HttpClientError::Kind kind, const QString& message) {
    if (m_state == State::Closed) {
        return;
    }
    close();
    emit failed(HttpClientError{kind, message});
}

void HttpClientConnection::close() {
    m_state = State::Closed;
    m_budget.stop();
    m_attemptTimer.stop();
    m_idleTimer.stop();
    dropSocket();
}

} // namespace velmora
