#include "platform/socket_io/engine_session.h"

#include "platform/socket_io/polling_transport.h"
#include "platform/socket_io/websocket_transport.h"

namespace velmora::sio {

namespace {

// Pongs are at least this far apart: one pong tells the server we are alive for every ping it
// sent meanwhile, and a flood of pings does not become a flood of writes. Far below any ping
// time-out a server would set.
constexpr int kMinPongSpacingMs = 100;
// At most one log entry about dropped messages in this time, counted across sessions: a web socket
// cannot skip such a message, so each one ends its session and the stream connects anew.
constexpr int kDropLogSpacingMs = 60'000;

void logDropped(const std::function<void(const QString&)>& log, int count) {
    static QElapsedTimer lastEntry;
    static qint64 unlogged = 0;
    unlogged += count;
    if (!log || (lastEntry.isValid() && lastEntry.elapsed() < kDropLogSpacingMs)) {
        return;
    }
    log(QStringLiteral("Отброшено сообщений сервера больше %1 байт: %2")
            .arg(kMaxIncomingMessageBytes)
            .arg(unlogged));
    unlogged = 0;
    lastEntry.start();
}

} // namespace

EngineSession::EngineSession(EngineOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
    m_heartbeat.setSingleShot(true);
    connect(&m_heartbeat, &QTimer::timeout, this,
            [this] { finish(QStringLiteral("Сервер перестал отвечать")); });
    m_pongDelay.setSingleShot(true);
    connect(&m_pongDelay, &QTimer::timeout, this, &EngineSession::sendPong);
}

EngineSession::~EngineSession() {
    close();
}

QUrl EngineSession::transportUrl(const EngineOptions& options, TransportKind kind) {
    QUrl url = options.baseUrl;
    const bool secure = url.scheme() == QLatin1String("wss") || url.scheme() == QLatin1String("https");
    if (kind == TransportKind::WebSocket) {
        url.setScheme(secure ? QStringLiteral("wss") : QStringLiteral("ws"));
    } else {
        url.setScheme(secure ? QStringLiteral("https") : QStringLiteral("http"));
    }
    url.setPath(options.path);
    QString query =
        QStringLiteral("EIO=4&transport=") +
        (kind == TransportKind::WebSocket ? QStringLiteral("websocket") : QStringLiteral("polling"));
    for (const auto& [name, value] : options.query) {
        query += QLatin1Char('&') + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
                 QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    url.setQuery(query, QUrl::StrictMode);
    url.setFragment(QString());
    return url;
}

void EngineSession::open() {
    if (m_closed || m_transport) {
        return;
    }
    m_next = 0;
    startTransport();
}

void EngineSession::startTransport() {
    if (m_next >= m_options.transports.size()) {
        finish(QStringLiteral("Сервер недоступен"));
        return;
    }
    const TransportKind kind = m_options.transports[m_next++];
    Transport* transport = nullptr;
    if (kind == TransportKind::WebSocket) {
        transport = new WebSocketTransport(m_options.secrets, this);
    } else {
        transport = new PollingTransport(m_options.secrets, m_options.withCredentials, this);
    }
    m_transport = transport;
    connect(transport, &Transport::packetReceived, this, &EngineSession::onPacket);
    connect(transport, &Transport::failed, this, &EngineSession::onTransportFailed);
    connect(transport, &Transport::messagesDropped, this,
            [this](int count) { logDropped(m_options.log, count); });
    transport->open(transportUrl(m_options, kind), m_options.headers);
}

void EngineSession::onPacket(const EnginePacket& packet) {
    if (m_closed) {
        return;
    }
    if (!m_open) {
        // Nothing counts before the open packet.
        if (packet.type != EngineType::Open) {
            return;
        }
        QString problem;
        const auto info = parseOpenInfo(packet.data, &problem);
        if (!info) {
            // The server answered, and wrongly: another transport would only hide why.
            finish(QStringLiteral("Неверный ответ сервера: ") + problem);
            return;
        }
        m_open = true;
        m_sid = info->sid;
        // Silence longer than one ping period plus its grace time means the server is gone.
        m_heartbeat.setInterval(info->pingInterval + info->pingTimeout);
        m_heartbeat.start();
        emit opened();
        return;
    }
    switch (packet.type) {
    case EngineType::Ping:
        m_heartbeat.start();
        answerPing();
        return;
    case EngineType::Message:
        if (packet.binary) {
            emit binaryMessage(packet.data);
        } else {
            emit message(packet.data);
        }
        return;
    case EngineType::Close:
        finish(QStringLiteral("Сервер закрыл соединение"));
        return;
    default:
        return;
    }
}

void EngineSession::answerPing() {
    if (m_pongDelay.isActive()) {
        return; // the pong already due answers this ping too
    }
    const qint64 since = m_lastPong.isValid() ? m_lastPong.elapsed() : kMinPongSpacingMs;
    if (since >= kMinPongSpacingMs) {
        sendPong();
    } else {
        m_pongDelay.start(static_cast<int>(kMinPongSpacingMs - since));
    }
}

void EngineSession::sendPong() {
    if (m_closed || !m_transport) {
        return;
    }
    m_lastPong.start();
    m_transport->send({QByteArrayLiteral("3")});
}

void EngineSession::onTransportFailed(const QString& reason) {
    if (m_closed) {
        return;
    }
    dropTransport();
    if (!m_open) {
        // A transport that never opened makes way for the next one of the list.
        if (m_next < m_options.transports.size()) {
            startTransport();
            return;
        }
        finish(reason);
        return;
    }
    finish(reason);
}

void EngineSession::sendMessage(const QByteArray& data) {
    if (m_closed || !m_open || !m_transport) {
        return;
    }
    m_transport->send({QByteArray(1, '4') + data});
}

void EngineSession::dropTransport() {
    if (Transport* t = m_transport) {
        m_transport = nullptr;
        t->disconnect(this);
        t->close();
    }
}

void EngineSession::close() {
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_heartbeat.stop();
    m_pongDelay.stop();
    dropTransport();
}

void EngineSession::finish(const QString& reason) {
    if (m_closed) {
        return;
    }
    close();
    emit lost(reason);
}

} // namespace velmora::sio
