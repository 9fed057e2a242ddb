/*
 * Drives one socket through the states kept in m_state, which decides what each socket event
 * means. open() leads through the lookup and one or more connection attempts, plus the handshake
 * for https, to ready(); send() then makes the connection busy, and arriving bytes go through
 * readAnswer() until the answer ends in Idle or Closed. A receiver may call close() from inside a
 * signal, so code that goes on after an emit checks m_state first. There is no way back from
 * Closed, since open() acts only in the New state.
 */
#include "platform/http/http_client_connection.h"

#include <QHostInfo>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

namespace velmora {

namespace {

// Bounds both the socket's own read buffer and one read of a plain connection.
constexpr qint64 kReadChunk = 256 * 1024;

} // namespace

QString socketErrorText(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("Сервер не принимает соединения");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("Сервер закрыл соединение");
    case QAbstractSocket::HostNotFoundError:
        return HttpClientConnection::lookupFailedText();
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("Системе не разрешено открыть соединение");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("Системе не хватает ресурсов для соединения");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("Истекло время ожидания соединения");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("Сеть или сервер недоступны");
    case QAbstractSocket::UnsupportedSocketOperationError:
        return QStringLiteral("Адреса этого вида система не поддерживает");
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("Не удалось договориться о защищённом соединении");
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QStringLiteral("Сбой библиотеки защищённых соединений");
    default:
        return QStringLiteral("Сбой соединения с сервером");
    }
}

namespace {

// One name of a certificate against the host, both in lower case: a wildcard stands for the end
// of the first label only, and never for the last two labels of a name.
bool nameMatches(QString pattern, const QString& host) {
    if (pattern.endsWith(QLatin1Char('.'))) {
        pattern.chop(1);
    }
    // An exact match needs no wildcard rules, so it also covers names of a single label.
    if (pattern == host) {
        return true;
    }
    const qsizetype star = pattern.indexOf(QLatin1Char('*'));
    const qsizetype firstDot = pattern.indexOf(QLatin1Char('.'));
    // The only star must stand right before the first dot: "*.example.com" and "w*.example.com" go
    // on, "*a.example.com" and "a.*.com" do not.
    if (star < 0 || star + 1 != firstDot || pattern.indexOf(QLatin1Char('*'), star + 1) >= 0) {
        return false;
    }
    const qsizetype secondDot = pattern.indexOf(QLatin1Char('.'), firstDot + 1);
    // "*.com" has no second dot and is refused. A wildcard is also refused in a label that starts
    // with "xn--", where the letters are an encoded form, and for a host that is an address.
    if (secondDot < 0 || secondDot + 1 >= pattern.size() || pattern.startsWith(QLatin1String("xn--")) ||
        !QHostAddress(host).isNull()) {
        return false;
    }
    const qsizetype hostDot = host.indexOf(QLatin1Char('.'));
    // The host must equal the pattern from its first dot on, so the star never spans a dot:
    // "api.example.com" matches "*.example.com", "a.b.example.com" does not. Text before the star
    // must begin the host's first label.
    return hostDot > 0 && QStringView(host).mid(hostDot) == QStringView(pattern).mid(firstDot) &&
           QStringView(host).left(hostDot).startsWith(QStringView(pattern).left(star));
}

} // namespace

bool certificateNamesHost(const QSslCertificate& certificate, const QString& asciiHost) {
    const auto names = certificate.subjectAlternativeNames();
    const auto dns = names.equal_range(QSsl::AlternativeNameEntryType::DnsEntry);
    const auto ips = names.equal_range(QSsl::AlternativeNameEntryType::IpAddressEntry);
    if (dns.first == dns.second && ips.first == ips.second) {
        return true; // no alternative names: the common name, which the library checked, decides
    }
    QString host = asciiHost.toLower();
    if (host.endsWith(QLatin1Char('.'))) {
        host.chop(1);
    }
    const QHostAddress address(host);
    // An address is compared with address entries only; a DNS entry spelling out the same digits
    // does not count.
    if (!address.isNull()) {
        for (auto it = ips.first; it != ips.second; ++it) {
            // Strict conversion keeps an IPv4 address and its IPv6-mapped form different.
            if (QHostAddress(*it).isEqual(address, QHostAddress::StrictConversion)) {
                return true;
            }
        }
        return false;
    }
    for (auto it = dns.first; it != dns.second; ++it) {
        if (nameMatches(it->toLower(), host)) {
            return true;
        }
    }
    return false;
}

// Several codes share one text, which is why the sslErrors handler in attempt() checks for repeats
// before it stores a text.
QString tlsErrorText(QSslError::SslError error) {
    switch (error) {
    case QSslError::HostNameMismatch:
        return QStringLiteral("Сертификат сервера выдан для другого имени");
    case QSslError::SelfSignedCertificate:
        return QStringLiteral("Сертификат сервера самоподписанный и не входит в доверенные");
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return QStringLiteral("Сертификат сервера выдан центром, которому нет доверия");
    case QSslError::CertificateExpired:
        return QStringLiteral("Срок действия сертификата сервера истёк");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("Срок действия сертификата сервера ещё не начался");
    case QSslError::CertificateRevoked:
        return QStringLiteral("Сертификат сервера отозван");
    case QSslError::InvalidPurpose:
        return QStringLiteral("Сертификат сервера не предназначен для сервера");
    case QSslError::CertificateSignatureFailed:
    case QSslError::UnableToDecryptCertificateSignature:
    case QSslError::UnableToDecodeIssuerPublicKey:
        return QStringLiteral("Подпись сертификата сервера не сходится");
    case QSslError::NoPeerCertificate:
        return QStringLiteral("Сервер не предъявил сертификат");
    case QSslError::CertificateBlacklisted:
    case QSslError::CertificateRejected:
        return QStringLiteral("Сертификат сервера отвергнут");
    default:
        return QStringLiteral("Сертификат сервера не прошёл проверку");
    }
}

HttpResolver systemHttpResolver() {
    return [](const QString& host, QObject* context, std::function<void(QList<QHostAddress>)> done) {
        QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo& info) {
            // A failed lookup becomes an empty list, which onResolved() turns into the failure.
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
    // Runs from open() until ready() or close() stops it, so it also limits the lookup and the
    // handshake, which have no timer of their own.
    connect(&m_budget, &QTimer::timeout, this,
            [this] { fail(HttpClientError::Kind::Socket, timeoutText()); });
    // An address that used up its share gives way to the next; after the last one the whole step
    // fails.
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
    // Cuts the socket's connections to this object before the members are destroyed, so closing it
    // cannot call back into a half-destroyed object.
    close();
}

QString HttpClientConnection::lookupFailedText() {
    return QStringLiteral("Не удалось разрешить адрес");
}

QString HttpClientConnection::timeoutText() const {
    const auto ms = m_options.timeout.count();
    // Whole seconds are shown as seconds, anything else in milliseconds: 20000 gives "20 с", 1500
    // gives "1500 мс".
    return QStringLiteral("Истекло время ожидания соединения (%1)")
        .arg(ms % 1000 == 0 ? QString::number(ms / 1000) + QStringLiteral(" с")
                            : QString::number(ms) + QStringLiteral(" мс"));
}

// Never below 1 ms, even after the deadline. attempt() divides it by the addresses left: with
// 20000 ms and four addresses the first gets 5000; if that one is refused after 2000, the second
// gets 18000 / 3 = 6000.
std::chrono::milliseconds HttpClientConnection::remaining() const {
    return std::chrono::milliseconds(std::max<qint64>(1, m_deadline.remainingTime()));
}

bool HttpClientConnection::isIdle() const {
    // The socket is asked too, because it can have left the connected state before its signal has
    // changed m_state.
    return m_state == State::Idle && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpClientConnection::open() {
    if (m_state != State::New) {
        return;
    }
    m_state = State::Resolving;
    // The deadline and the timer start from the same span: the timer ends the step, the deadline
    // tells how much is left.
    m_deadline = QDeadlineTimer(m_options.timeout);
    m_budget.start(m_options.timeout);
    emit resolving(m_origin.host);
    if (m_state != State::Resolving) {
        return;
    }
    QPointer<HttpClientConnection> self(this);
    m_options.resolve(m_origin.asciiHost, this, [self](QList<QHostAddress> addresses) {
        // The answer may come after this object is gone or closed, and a second answer would find
        // the state already moved on; each is ignored.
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
    // Drops the socket of the previous address first, so its late signals cannot be taken for this
    // attempt's.
    dropSocket();
    m_state = State::Connecting;
    m_attempt = index;
    if (m_origin.scheme == QLatin1String("https")) {
        auto* tlsSocket = new QSslSocket(this);
        QSslConfiguration tls = m_options.tls ? m_options.tls() : QSslConfiguration::defaultConfiguration();
        // Set after the supplied configuration, so it holds whatever that one asked for.
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        tlsSocket->setSslConfiguration(tls);
        connect(tlsSocket, &QSslSocket::encrypted, this, &HttpClientConnection::onEncrypted);
        // Only collects the reasons. Nothing here tells the socket to ignore them, so the
        // handshake still fails and onSocketError() reports them.
        connect(tlsSocket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            for (const QSslError& e : errors) {
                const QString text = tlsErrorText(e.error());
                if (!m_tlsErrors.contains(text)) {
                    m_tlsErrors.append(text);
                }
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
    // A receiver that closed the connection has also cleared m_socket, which is used below.
    if (m_state != State::Connecting) {
        return;
    }
    // What is left of the budget, shared by the addresses not tried yet.
    m_attemptTimer.start(remaining() / (m_addresses.size() - index));
    // A plain socket reads straight from the system into our own buffer (onReadyRead): Qt's
    // buffer would cost a copy of every byte.
    const bool plain = m_origin.scheme != QLatin1String("https");
    m_socket->connectToHost(address, m_origin.port,
                            plain ? QIODevice::ReadWrite | QIODevice::Unbuffered : QIODevice::ReadWrite);
}

// Disconnecting comes first, since abort() can emit signals that would re-enter the handlers here.
// Deletion is deferred because this often runs inside a signal of that very socket.
void HttpClientConnection::dropSocket() {
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

void HttpClientConnection::onConnected() {
    // Only the address's share ends here; for https the overall budget keeps running over the
    // handshake.
    m_attemptTimer.stop();
    // Turns off the system's delaying of small writes, so a short request leaves at once.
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
    // The socket was connected by address and does not know the host's name, so it must be given
    // before encryption starts.
    tlsSocket->setPeerVerifyName(m_origin.asciiHost);
    tlsSocket->startClientEncryption();
}

void HttpClientConnection::onEncrypted() {
    // The library also takes a certificate whose subject's common name matches while none of its
    // alternative names does; a certificate that lists names is held to them.
    const QSslCertificate peer = static_cast<QSslSocket*>(m_socket)->peerCertificate();
    if (!certificateNamesHost(peer, m_origin.asciiHost)) {
        fail(HttpClientError::Kind::Tls, tlsErrorText(QSslError::HostNameMismatch));
        return;
    }
    ready();
}

// The end of the step for both schemes. The idle timer is not started here, only after an answer,
// so a freshly opened connection waits for its first request without a limit.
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
            // The error of this address is not kept: if all of them fail, only the last one's is
            // reported.
            attempt(m_attempt + 1);
        } else {
            fail(HttpClientError::Kind::Socket, socketErrorText(m_socket->error()));
        }
        return;
    case State::Handshaking:
        // A failure here ends the step without trying other addresses. Certificate reasons, if any
        // were collected, are preferred to the socket's general error.
        fail(HttpClientError::Kind::Tls,
             m_tlsErrors.isEmpty() ? socketErrorText(m_socket->error()) : m_tlsErrors.join(u"; "));
        return;
    case State::Busy:
    case State::Idle:
        // The peer closing is not yet a failure: it may be what marks the end of the answer, so
        // onPeerClosed() lets the parser decide.
        if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
            onPeerClosed();
        } else if (m_state == State::Busy) {
            fail(HttpClientError::Kind::Socket, socketErrorText(m_socket->error()));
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
        // Bytes already received are parsed before the end is announced, or the tail of the answer
        // would be lost.
        readAnswer(m_socket->readAll());
        // That call may have completed the answer and released the parser, so the parser is
        // touched only while still busy.
        if (m_state == State::Busy) {
            m_parser->finish();
            // Feeds nothing; it makes readAnswer() act on the state finish() left.
            readAnswer({});
        }
    } else if (m_state == State::Idle) {
        close();
        emit lost();
    } else if (m_state == State::Connecting || m_state == State::Handshaking) {
        // If errorOccurred came first, its handler has already dropped this socket and cut its
        // signals, so one failure does not skip two addresses.
        onSocketError();
    }
}

void HttpClientConnection::send(const QByteArray& bytes, bool headRequest) {
    // Outside Idle the request is dropped without any signal, so a caller checks isIdle() first.
    if (m_state != State::Idle) {
        return;
    }
    // Left running, it would close the connection in the middle of the answer.
    m_idleTimer.stop();
    m_state = State::Busy;
    // A fresh parser for each request. It must know of a HEAD request, whose answer has no body
    // even when its header gives a length.
    m_parser = std::make_unique<HttpResponseParser>(headRequest);
    m_parser->setBodyAsPieces(true);
    m_headReported = false;
    m_socket->write(bytes);
}

void HttpClientConnection::onReadyRead() {
    // Only the TLS socket can decrypt the bytes, so they are taken from its buffer; a plain
    // connection reads directly from the system.
    if (m_state == State::Busy && m_origin.scheme == QLatin1String("https")) {
        readAnswer(m_socket->readAll());
    } else if (m_state == State::Busy) {
        readPlain();
    } else if (m_state == State::Idle) {
        close(); // bytes nobody asked for: the connection cannot be trusted with another request
        emit lost();
    }
}

void HttpClientConnection::readPlain() {
    // One piece per turn of the event loop, into a buffer used again unless someone still holds
    // on to the last one.
    if (!m_readBuffer.isDetached() || m_readBuffer.capacity() < kReadChunk) {
        // A new block, because overwriting a shared one would cost a copy of its old bytes first.
        m_readBuffer = QByteArray(kReadChunk, Qt::Uninitialized);
    } else {
        // Growing back within the kept capacity allocates nothing, for instance after a read that
        // shrank the size to 1000 bytes.
        m_readBuffer.resize(kReadChunk);
    }
    const qint64 n = m_socket->read(m_readBuffer.data(), kReadChunk);
    if (n < 0) {
        m_readBuffer.clear();
        if (m_socket->error() == QAbstractSocket::RemoteHostClosedError ||
            m_socket->state() != QAbstractSocket::ConnectedState) {
            m_parser->finish(); // the end of the stream
            readAnswer({});
        } else {
            fail(HttpClientError::Kind::Socket, socketErrorText(m_socket->error()));
        }
        return;
    }
    m_readBuffer.resize(n);
    // Zero means nothing to read just now, not the end of the stream, so the parser is not told
    // anything.
    if (n > 0) {
        readAnswer(m_readBuffer);
    }
}

void HttpClientConnection::readAnswer(const QByteArray& bytes) {
    // True when the parser stopped before the end of the bytes.
    const bool unread = m_parser->feed(bytes) < bytes.size();
    const HttpResponseParser::State parsed = m_parser->state();
    // The head is announced once per answer, before any of its body, even if both arrive in one
    // read.
    if (!m_headReported &&
        (parsed == HttpResponseParser::State::Body || parsed == HttpResponseParser::State::Complete)) {
        m_headReported = true;
        emit headReceived(m_parser->head());
        if (m_state != State::Busy) {
            return;
        }
    }
    // The pieces point into bytes, which outlive this call's signals.
    const QList<QByteArrayView> pieces = m_parser->bodyPieces();
    // Body bytes parsed before an error are still delivered; the failure follows them.
    for (const QByteArrayView piece : pieces) {
        emit bodyReceived(piece);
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
        // The state, the timer and the parser are settled before the signal, so a receiver may
        // call send() from it. Resetting the parser afterwards would destroy the one that send()
        // had just made.
        m_parser.reset();
        emit responseComplete(keepAlive);
    } else if (parsed == HttpResponseParser::State::Error) {
        fail(HttpClientError::Kind::Protocol, m_parser->errorText());
    }
}

void HttpClientConnection::fail(HttpClientError::Kind kind, const QString& message) {
    // Keeps a failure from being reported twice, or after close().
    if (m_state == State::Closed) {
        return;
    }
    // Closes before the signal, so a receiver finds the connection already in its final state.
    close();
    emit failed(HttpClientError{kind, message});
}

// Emits nothing itself; callers that owe a signal emit it afterwards. Repeated calls do no harm,
// since dropSocket() skips a socket that is already gone.
void HttpClientConnection::close() {
    m_state = State::Closed;
    m_budget.stop();
    m_attemptTimer.stop();
    m_idleTimer.stop();
    dropSocket();
}

} // namespace velmora
