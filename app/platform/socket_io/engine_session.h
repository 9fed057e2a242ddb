#pragma once
// One Engine.IO 4 session: opens the first transport that works (web socket, then long-polling),
// reads the open packet, answers the server's pings and notices when they stop.

#include "platform/socket_io/transport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace velmora::sio {

enum class TransportKind { WebSocket, Polling };

struct EngineOptions {
    QUrl baseUrl; // scheme, host, port of the service
    QString path = QStringLiteral("/socket.io/");
    QList<TransportKind> transports{TransportKind::WebSocket, TransportKind::Polling};
    QList<QPair<QString, QString>> query;
    HeaderList headers;
    bool withCredentials = true;
    QList<QByteArray> secrets; // values never to appear in an error text
    // Where the session's notes go (the program's log); dropped when unset.
    std::function<void(const QString&)> log;
};

class EngineSession : public QObject {
    Q_OBJECT
public:
    explicit EngineSession(EngineOptions options, QObject* parent = nullptr);
    ~EngineSession() override;

    void open();
    // Sends one Engine.IO message (the Socket.IO packet text).
    void sendMessage(const QByteArray& data);
    // Ends the session silently; nothing is reported after it.
    void close();

    bool isOpen() const { return m_open; }
    QString sid() const { return m_sid; }
    const char* transportName() const { return m_transport ? m_transport->name() : ""; }

    // The URL of one transport request, without the session id (public for tests).
    static QUrl transportUrl(const EngineOptions& options, TransportKind kind);

signals:
    void opened();
    void message(const QByteArray& data);
    void binaryMessage(const QByteArray& data);
    // The session failed (before opening: no transport worked) or was lost after opening.
    void lost(const QString& reason);

private:
    void startTransport();
    void onPacket(const EnginePacket& packet);
    void answerPing();
    void sendPong();
    void onTransportFailed(const QString& reason);
    void dropTransport();
    void finish(const QString& reason);

    EngineOptions m_options;
    qsizetype m_next = 0;
    QPointer<Transport> m_transport;
    QTimer m_heartbeat;
    QTimer m_pongDelay;
    QElapsedTimer m_lastPong;
    QString m_sid;
    bool m_open = false;
    bool m_closed = false;
};

} // namespace velmora::sio
