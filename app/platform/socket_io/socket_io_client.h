#pragma once
// A Socket.IO client (protocol 5 over Engine.IO 4) with its own connection per object. It never
// reconnects by itself: the owner decides. Reserved events: "connect" (null), "connect_error"
// (the reason text), "disconnect" (the reason text); every other name is a server event whose
// first argument is the payload (null when there is none).

#include "platform/json/json.h"
#include "platform/socket_io/engine_session.h"
#include "platform/socket_io/incoming_packets.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::sio {

struct ClientOptions {
    QString path = QStringLiteral("/socket.io/");
    QList<TransportKind> transports{TransportKind::WebSocket, TransportKind::Polling};
    // Cookies that the server sets during a polling session are sent back with its requests.
    bool withCredentials = true;
    // From connect() until the namespace accepts us.
    std::chrono::milliseconds timeout{10000};
    HeaderList extraHeaders;
    QList<QPair<QString, QString>> query;
    // Where the connection's notes go (the program's log); dropped when unset.
    std::function<void(const QString&)> log;
};

using Listener = std::function<void(const Json& payload)>;
// Makes an event's payload into what its listener needs, on the thread that reads the message:
// off the UI thread for a large one. It must touch nothing of the UI thread.
using Prepare = std::function<std::any(Json&& payload)>;
using TakePrepared = std::function<void(std::any&& prepared)>;
// A listener that is handed the payload to keep, so nothing is copied on the way.
using OwningListener = std::function<void(Json&& payload)>;

class SocketIoClient : public QObject {
    Q_OBJECT
public:
    // Throws std::invalid_argument when the address is not a ws, wss, http or https URL with a host.
    SocketIoClient(const QUrl& url, ClientOptions options, QObject* parent = nullptr);
    ~SocketIoClient() override;

    void on(const QString& event, Listener listener);
    void once(const QString& event, Listener listener);
    // The event's payload goes to this listener after its other listeners have seen it; an event
    // has at most one (a second replaces the first).
    void onOwning(const QString& event, OwningListener listener);
    // The event's payload is made ready by prepare where its message is read, and take gets the
    // result here, in the order of the messages; the event's other listeners are not called. An
    // event has at most one (a second replaces the first).
    void onPrepared(const QString& event, Prepare prepare, TakePrepared take);
    void off(const QString& event);

    // Opens the connection; does nothing while one is open or being opened.
    void connect();
    // When connected: tells the server, then reports "disconnect" ("io client disconnect") at
    // once. When still connecting: stops silently. Afterwards no event reaches a listener.
    void disconnect();

    bool isConnected() const { return m_state == State::Connected; }
    bool isActive() const { return m_state != State::Idle; }
    // The Socket.IO session id given by the server, empty when not connected.
    QString id() const { return m_id; }
    QString transportName() const;
    // The code the server gave with its last refusal of the connection ("data": {"code": N}),
    // 0 when it gave none; reset by connect().
    int refusalCode() const { return m_refusalCode; }

    // Event texts that stand for the layer's own failures.
    static QString timeoutText();

private:
    enum class State { Idle, Connecting, Connected };
    struct Entry {
        Listener listener;
        bool once = false;
    };
    using EntryPtr = std::shared_ptr<const Entry>;

    void onEngineOpened();
    void onEngineMessage(const QByteArray& data);
    void onEngineBinary();
    void onIncoming(IncomingPacket&& incoming);
    void onPacket(SioPacket& packet);
    void onEngineLost(const QString& reason);
    void failConnect(const QString& reason);
    void endSession();
    // Calls the listeners of one event; false when the connection ended meanwhile.
    bool dispatch(const std::string& event, Json&& payload);

    QUrl m_url;
    ClientOptions m_options;
    QByteArray m_nsp = QByteArrayLiteral("/");
    std::unordered_map<std::string, std::vector<EntryPtr>> m_listeners;
    std::unordered_map<std::string, std::shared_ptr<const OwningListener>> m_owners;
    EngineSession* m_engine = nullptr;
    QTimer m_timeout;
    State m_state = State::Idle;
    int m_refusalCode = 0;
    quint64 m_generation = 0;
    int m_pendingAttachments = 0;
    QString m_id;
    // Shared with the thread that reads large messages; looked up there as each is read.
    struct Preparers {
        QMutex mutex;
        std::unordered_map<std::string, std::shared_ptr<const Prepare>> byEvent;
    };
    std::shared_ptr<Preparers> m_preparers = std::make_shared<Preparers>();
    std::unordered_map<std::string, std::shared_ptr<const TakePrepared>> m_takers;
    // The session's messages in their order, the large ones read off this thread.
    IncomingPackets m_incoming{
        [this](IncomingPacket&& incoming) { onIncoming(std::move(incoming)); },
        [preparers = m_preparers](const QByteArray& message) { return readPacket(message, *preparers); }};
    static std::optional<SioPacket> readPacket(const QByteArray& message, Preparers& preparers);
};

} // namespace velmora::sio
