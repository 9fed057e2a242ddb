#pragma once
// The live log stream: one Socket.IO connection opened with the stored token, every "pushMess"
// turned into a Message, the connection's state reported as snapshots, and its own reconnection
// (1, 2, 3, 3, 3 seconds, at most five attempts). Owned by the main-screen controller; it reports
// through the signals of LiveStream.

#include "platform/async/async.h"
#include "platform/socket_io/socket_io_client.h"
#include "platform/time/clock.h"
#include "platform/time/ui_timers.h"
#include "services/console/live_stream.h"

#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace velmora {

class AppConfig;
class FileLogger;
class StorageService;

class WebSocketService : public LiveStream {
    Q_OBJECT
public:
    static constexpr int kMaxReconnectAttempts = 5;

    // What the service needs from the rest of the program; tests replace any of these.
    struct Dependencies {
        // The stored token (none when signed out).
        std::function<QCoro::Task<std::optional<QString>>()> readToken;
        // Stores the consumer key the service announces; not awaited.
        std::function<void(const QString&)> saveConsumerKey;
        // The stream's address (the configuration's WS_URL).
        std::function<QString()> streamUrl;
        // Completes once TLS connections trust every root they should; awaited before a socket
        // opens. Empty: nothing to wait for.
        std::function<QCoro::Task<>()> tlsReady;
        // The wait before automatic attempt n (1-based): 1, 2, 3, 3, 3 seconds.
        std::function<std::chrono::milliseconds(int attempt)> reconnectDelay;
        std::chrono::milliseconds manualReconnectDelay{300};
        std::chrono::milliseconds connectTimeout{10000};
        // The reconnect waits run on them; the handshake's latency and the time stamped on a
        // bare payload are read from the clock.
        UiTimers* timers = &UiTimers::system();
        const Clock* clock = &Clock::system();
        // Where swallowed failures and the connection's notes go.
        FileLogger* logger = nullptr;
    };

    // The stream of the signed-in user: the token stored by the storage service, the announced
    // consumer key kept there, the configured address.
    static Dependencies ofStoredSession(StorageService& storage, const AppConfig& config, FileLogger* logger);

    explicit WebSocketService(Dependencies dependencies, QObject* parent = nullptr);
    // Closes the socket and cancels every pending (re)connect; no signal is emitted afterwards.
    ~WebSocketService() override;

    QCoro::Task<> connect() override;
    void disconnect() override;
    // Opens the new socket after the manual delay.
    void reconnect() override;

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
    void handleIncomingMessage(Json&& payload);
    void scheduleReconnect(const QString& reason);
    void cleanupSocket();
    // Stops the reconnect timers and an open under way, then closes the socket; the token tells
    // whether the service outlived what the close reported.
    async::LifeGuard::Token closeAndCancelOpening();
    // Reports the status. One raised while a listener runs (it disconnects, say) waits until the
    // listener returns and then follows, in order: no listener is called from inside itself.
    void emitStatus();
    void tellConnection(bool established);
    // Error texts may quote what the server or the network said; the token never goes on.
    QString withoutToken(QString text) const;
    // The report of a failure that the service swallows: the log, under what it was doing.
    std::function<void(std::exception_ptr)> loggingAs(const char16_t* what) const;

    Dependencies m_deps;

    sio::SocketIoClient* m_socket = nullptr;
    bool m_closingOwnSocket = false;
    quint64 m_openSerial = 0;
    bool m_opening = false;
    QString m_token;
    int m_socketsCreated = 0;

    UiDelay m_reconnectTimer{*m_deps.timers, [this] { async::detach(openSocket(false)); }};
    UiDelay m_reopenTimer{*m_deps.timers, [this] { async::detach(openSocket(true)); }};
    // When the current socket's handshake began (none once it is done or gone).
    std::optional<std::chrono::microseconds> m_handshakeStarted;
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
