#include "platform/socket_io/websocket_transport.h"

#include <QNetworkRequest>
#include <QTimer>

namespace velmora::sio {

WebSocketTransport::WebSocketTransport(QList<QByteArray> secrets, QObject* parent)
    : Transport(parent), m_secrets(std::move(secrets)) {}

WebSocketTransport::~WebSocketTransport() = default;

void WebSocketTransport::open(const QUrl& url, const HeaderList& headers) {
    // Origin travels as a raw header only: giving it to the constructor as well would send two.
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Refused as its frame header arrives, before any of it is held; and no more than one largest
    // frame is read ahead of us, however fast the server sends.
    m_socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(kMaxIncomingMessageBytes));
    m_socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(kMaxIncomingMessageBytes));
    m_socket->setReadBufferSize(kMaxIncomingMessageBytes + 64 * 1024);
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (auto packet = parseEnginePacket(text.toUtf8())) {
            emit packetReceived(*packet);
        }
    });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
        emit packetReceived(EnginePacket{EngineType::Message, bytes, true});
    });
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { fail(m_socket->errorString()); });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        const auto code = m_socket->closeCode();
        if (code == QWebSocketProtocol::CloseCodeTooMuchData) {
            emit messagesDropped(1);
            fail(QStringLiteral("Сервер прислал слишком большое сообщение"));
            return;
        }
        fail(code == QWebSocketProtocol::CloseCodeNormal || code == QWebSocketProtocol::CloseCodeGoingAway
                 ? QStringLiteral("Соединение закрыто сервером")
                 : QStringLiteral("Соединение прервано"));
    });
    m_socket->open(request);
}

void WebSocketTransport::send(const QList<QByteArray>& packets) {
    if (!m_socket || m_done) {
        return;
    }
    for (const QByteArray& p : packets) {
        m_socket->sendTextMessage(QString::fromUtf8(p));
    }
}

void WebSocketTransport::close() {
    if (m_done) {
        return;
    }
    m_done = true;
    setParent(nullptr);
    if (!m_socket) {
        deleteLater();
        return;
    }
    m_socket->disconnect(this);
    // The close frame follows the frames already queued, so a final "41" still reaches the peer;
    // the socket lives until the peer has answered the close.
    connect(m_socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
    QTimer::singleShot(2000, this, &QObject::deleteLater);
    m_socket->close(QWebSocketProtocol::CloseCodeNormal);
}

void WebSocketTransport::fail(const QString& reason) {
    if (m_done) {
        return;
    }
    m_done = true;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    emit failed(redactedReason(reason, m_secrets));
}

} // namespace velmora::sio
