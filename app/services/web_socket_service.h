#pragma once
// The live log stream: one Socket.IO connection opened with the stored token, every "pushMess"
// turned into a Message, the connection's state reported as snapshots, and its own reconnection
// (1, 2, 3, 3, 3 seconds, at most five attempts). Owned by the main-screen controller.

#include "models/message.h"
#include "platform/async/async.h"
#include "platform/socket_io/socket_io_client.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace velmora {

struct ConnectionStatus {
    bool isConnected = false;
    bool isReconnecting = false;
    int reconnectAttempts = 0;
    int maxReconnectAttempts = 5;
    int totalReconnects = 0;
    std::optional<qint64> latencyMs;
    std::optional<QString> lastError;

    bool operator==(const ConnectionStatus&) const = default;
};

class WebSocketService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxReconnectAttempts = 5;

    // What the service needs from the rest of the program; tests replace any of these.
    struct Dependencies {
        // The stored token (none when signed out).
        std::function<QCoro::Task<std::optional<QString>>()> readToken;
        // Stores the consumer key the service announces; not awaited.
        std::function<void(const QString&)> saveConsumerKey;
        std::function<QString()> streamUrl;
        // The wait before automatic attempt n (1-based): 1, 2, 3, 3, 3 seconds.
        std::function<std::chrono::milliseconds(int attempt)> reconnectDelay;
        std::chrono::milliseconds manualReconnectDelay{300};
        std::chrono::milliseconds connectTimeout{10000};
    };

    explicit WebSocketService(Dependencies dependencies, QObject* parent = nullptr);
    // Closes the socket and cancels every pending (re)connect; no callback runs afterwards.
    ~WebSocketService() override;

    using CollaborationsChanged = std::function<void()>;
    using ConnectionChange = std::function<void(bool)>;
    using MessageHandler = std::function<void(const MessagePtr&)>;
    using StatusHandler = std::function<void(const ConnectionStatus&)>;

    // Stores the callbacks and opens the socket unless one exists (then only reports the status).
    // Never fails.
    QCoro::Task<> connect(CollaborationsChanged onCollaborationsChanged, ConnectionChange onConnectionChange,
                          MessageHandler onMessage, StatusHandler onStatus);
    // The user's (or the owner's) disconnect: no automatic reconnect follows.
    void disconnect();
    // Closes the socket and opens a new one after the manual delay, with the attempts reset.
    void reconnect();

    ConnectionStatus status() const;

    // How many sockets this service has created (tests: "exactly one socket").
    int socketsCreated() const { return m_socketsCreated; }
    bool hasSocket() const { return m_socket != nullptr; }
    bool hasPendingReconnect() const { return m_reconnectTimer.isActive() || m_reopenTimer.isActive(); }

    static std::chrono::milliseconds defaultReconnectDelay(int attempt);
    static QString lostText();
    static QString createFailedText();
    static QString connectErrorText();

private:
    QCoro::Task<> openSocket(bool resetAttempts);
    void registerHandlers(sio::SocketIoClient* socket);
    void onConnect(sio::SocketIoClient* socket);
    void onConsumer(const Json& payload);
    void onPong(const Json& payload);
    void onError(const Json& payload);
    void onDisconnect();
    void onConnectError(const Json& payload);
    void handleIncomingMessage(const Json& payload);
    void scheduleReconnect(const QString& reason);
    void cleanupSocket();
    // Reports the status. One raised while a listener runs (it disconnects, say) waits until the
    // listener returns and then follows, in order: no listener is called from inside itself.
    void emitStatus();
    void tellConnection(bool established);
    // Error texts may quote what the server or the network said; the token never goes on.
    QString withoutToken(QString text) const;

    Dependencies m_deps;
    // Shared, so that a callback replaced while it runs stays alive until it returns.
    std::shared_ptr<const CollaborationsChanged> m_onCollaborationsChanged;
    std::shared_ptr<const ConnectionChange> m_onConnectionChange;
    std::shared_ptr<const MessageHandler> m_onMessage;
    std::shared_ptr<const StatusHandler> m_onStatus;

    sio::SocketIoClient* m_socket = nullptr;
    bool m_closingOwnSocket = false;
    quint64 m_openSerial = 0;
    bool m_opening = false;
    QString m_token;
    int m_socketsCreated = 0;

    QTimer m_reconnectTimer;
    QTimer m_reopenTimer;
    QElapsedTimer m_handshakeStopwatch;
    bool m_manualDisconnect = false;
    bool m_isReconnecting = false;
    int m_reconnectAttempts = 0;
    int m_totalReconnects = 0;
    std::optional<qint64> m_latencyMs;
    std::optional<QString> m_lastError;
    std::deque<ConnectionStatus> m_pendingStatuses;
    bool m_deliveringStatus = false;

    async::LifeGuard m_life;
};

} // namespace velmora
