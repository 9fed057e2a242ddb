/*
 * Runs one Socket.IO connection over an EngineSession, within a single namespace. connect() builds
 * the session and starts the timeout, and the server's Connect packet moves the state from
 * Connecting to Connected. Messages go through m_incoming, which parses them with readPacket, and
 * return by onIncoming to onPacket, which picks the listeners. A refusal, a loss or the timeout
 * ends in endSession and the state Idle before listeners are told. m_generation rises at each
 * start and end, so a dispatch under way can tell that a listener closed the connection.
 */
#include "platform/socket_io/socket_io_client.h"

#include <stdexcept>

namespace velmora::sio {

namespace {

const std::string kConnect = "connect";
const std::string kConnectError = "connect_error";
const std::string kDisconnect = "disconnect";

// Names that listeners know as local events. onPacket drops server events that carry them, so a
// server cannot fake a "connect" or "disconnect".
bool isReserved(const std::string& name) {
    return name == kConnect || name == kConnectError || name == kDisconnect || name == "disconnecting" ||
           name == "newListener" || name == "removeListener";
}

// Gathers the values, not the names, of the query and the extra headers.
QList<QByteArray> secretsOf(const ClientOptions& options) {
    QList<QByteArray> out;
    for (const auto& [name, value] : options.query) {
        out.append(value.toUtf8());
    }
    for (const auto& [name, value] : options.extraHeaders) {
        out.append(value);
        // "token=<value>": the bare value too.
        const qsizetype eq = value.indexOf('=');
        // Splits at the first '=' only: "token=ab=c" adds "ab=c". A value without '=', or starting
        // with it, is listed just once.
        if (eq > 0) {
            out.append(value.mid(eq + 1));
        }
    }
    return out;
}

} // namespace

SocketIoClient::SocketIoClient(const QUrl& url, ClientOptions options, QObject* parent)
    : QObject(parent), m_url(url), m_options(std::move(options)) {
    static const QStringList schemes{QStringLiteral("ws"), QStringLiteral("wss"), QStringLiteral("http"),
                                     QStringLiteral("https")};
    if (!url.isValid() || !schemes.contains(url.scheme()) || url.host().isEmpty()) {
        throw std::invalid_argument("unusable stream address");
    }
    // A path in the address names the namespace, as in the reference clients.
    const QString path = url.path();
    if (!path.isEmpty() && path != QLatin1String("/")) {
        m_nsp = path.toUtf8();
    }
    m_timeout.setSingleShot(true);
    QObject::connect(&m_timeout, &QTimer::timeout, this, [this] { failConnect(timeoutText()); });
}

// Ends the session without a Disconnect packet and without an event, so no listener runs during
// destruction.
SocketIoClient::~SocketIoClient() {
    ++m_generation;
    endSession();
}

QString SocketIoClient::timeoutText() {
    return QStringLiteral("Превышено время ожидания подключения");
}

// Entries are shared and constant, so dispatch can copy the list cheaply and keep an entry alive
// while its listener removes it.
void SocketIoClient::on(const QString& event, Listener listener) {
    m_listeners[event.toStdString()].push_back(
        std::make_shared<const Entry>(Entry{std::move(listener), false}));
}

void SocketIoClient::once(const QString& event, Listener listener) {
    m_listeners[event.toStdString()].push_back(
        std::make_shared<const Entry>(Entry{std::move(listener), true}));
}

void SocketIoClient::onOwning(const QString& event, OwningListener listener) {
    m_owners[event.toStdString()] = std::make_shared<const OwningListener>(std::move(listener));
}

// The two halves are stored apart: take is used on this object's thread only, while prepare may be
// looked up from the reading thread and so needs the mutex.
void SocketIoClient::onPrepared(const QString& event, Prepare prepare, TakePrepared take) {
    const std::string name = event.toStdString();
    m_takers[name] = std::make_shared<const TakePrepared>(std::move(take));
    const QMutexLocker lock(&m_preparers->mutex);
    m_preparers->byEvent[name] = std::make_shared<const Prepare>(std::move(prepare));
}

// Removes every kind of listener for the event. A dispatch already walking its snapshot still
// calls the rest of it, and a payload already prepared is dropped in onPacket because its taker is
// gone.
void SocketIoClient::off(const QString& event) {
    const std::string name = event.toStdString();
    m_listeners.erase(name);
    m_owners.erase(name);
    m_takers.erase(name);
    const QMutexLocker lock(&m_preparers->mutex);
    m_preparers->byEvent.erase(name);
}

// Static, and given only the shared Preparers, because it may run on another thread where the
// client's members must not be touched. Packets that are not named events come back as parsed.
std::optional<SioPacket> SocketIoClient::readPacket(const QByteArray& message, Preparers& preparers) {
    std::optional<SioPacket> packet = parseSioPacket(message);
    if (!packet || packet->type != SioType::Event || !packet->data.is_array() || packet->data.empty() ||
        !packet->data[0].is_string()) {
        return packet;
    }
    std::shared_ptr<const Prepare> prepare;
    {
        // The lock covers the lookup only. Holding it while prepare works on a large payload would
        // make onPrepared and off wait; the shared pointer keeps prepare alive if it is removed
        // meanwhile.
        const QMutexLocker lock(&preparers.mutex);
        const auto it = preparers.byEvent.find(packet->data[0].get_ref<const std::string&>());
        if (it != preparers.byEvent.end()) {
            prepare = it->second;
        }
    }
    if (prepare) {
        // ["tick", {"a":1}] hands over {"a":1}, and ["tick"] hands over null. The name stays in
        // place, since onPacket needs it to find the taker.
        Json payload = packet->data.size() > 1 ? std::move(packet->data[1]) : Json();
        packet->prepared = (*prepare)(std::move(payload));
    }
    return packet;
}

QString SocketIoClient::transportName() const {
    return m_engine ? QString::fromLatin1(m_engine->transportName()) : QString();
}

void SocketIoClient::connect() {
    if (m_state != State::Idle) {
        return;
    }
    m_state = State::Connecting;
    ++m_generation;
    m_pendingAttachments = 0;
    m_refusalCode = 0;
    EngineOptions engine;
    engine.baseUrl = m_url;
    engine.path = m_options.path;
    engine.transports = m_options.transports;
    engine.query = m_options.query;
    engine.headers = m_options.extraHeaders;
    engine.withCredentials = m_options.withCredentials;
    engine.secrets = secretsOf(m_options);
    engine.log = m_options.log;
    m_engine = new EngineSession(std::move(engine), this);
    QObject::connect(m_engine, &EngineSession::opened, this, &SocketIoClient::onEngineOpened);
    QObject::connect(m_engine, &EngineSession::message, this, &SocketIoClient::onEngineMessage);
    QObject::connect(m_engine, &EngineSession::binaryMessage, this, &SocketIoClient::onEngineBinary);
    QObject::connect(m_engine, &EngineSession::lost, this, &SocketIoClient::onEngineLost);
    // Started before open(), so that a failure reported from within open() finds the timer running
    // and endSession can stop it.
    m_timeout.start(m_options.timeout);
    m_engine->open();
}

void SocketIoClient::disconnect() {
    if (m_state == State::Idle) {
        return;
    }
    // Noted now, because endSession resets the state to Idle.
    const bool wasConnected = m_state == State::Connected;
    if (wasConnected && m_engine) {
        m_engine->sendMessage(encodeSioControl(SioType::Disconnect, m_nsp));
    }
    // Raised before the dispatch below: an outer dispatch that led here stops, while the one below
    // starts with the new number.
    ++m_generation;
    endSession();
    if (wasConnected) {
        dispatch(kDisconnect, Json("io client disconnect"));
    }
}

// Can be called in any state, also twice. It leaves m_refusalCode alone, so listeners of
// "connect_error" can still read it.
void SocketIoClient::endSession() {
    m_timeout.stop();
    m_incoming.clear();
    m_state = State::Idle;
    m_id.clear();
    // m_engine is cleared and the signals are cut before close(), so nothing the engine does while
    // closing comes back here. Deletion is deferred because we may be inside one of its signals.
    if (EngineSession* engine = m_engine) {
        m_engine = nullptr;
        engine->disconnect(this);
        engine->close();
        engine->deleteLater();
    }
}

// An open engine is not yet a connection: the namespace has to be requested, and the state stays
// Connecting until the server answers.
void SocketIoClient::onEngineOpened() {
    m_engine->sendMessage(encodeSioControl(SioType::Connect, m_nsp));
}

// Passes on only the fact that a binary message came, which keeps its place among the text
// messages.
void SocketIoClient::onEngineBinary() {
    m_incoming.binary();
}

void SocketIoClient::onEngineMessage(const QByteArray& data) {
    m_incoming.text(data);
}

void SocketIoClient::onIncoming(IncomingPacket&& incoming) {
    if (incoming.binary) {
        // Attachments of binary events: counted off and dropped with their event.
        if (m_pendingAttachments > 0) {
            --m_pendingAttachments;
        }
        return;
    }
    // A text message ends the wait for attachments, even if fewer came than announced. Unparsable
    // packets and those of other namespaces are then dropped.
    m_pendingAttachments = 0;
    if (incoming.packet && incoming.packet->nsp == m_nsp) {
        onPacket(*incoming.packet);
    }
}

void SocketIoClient::onPacket(SioPacket& packet) {
    switch (packet.type) {
    case SioType::Connect: {
        // A repeated Connect is ignored, so "connect" is reported once per connection.
        if (m_state != State::Connecting) {
            return;
        }
        m_timeout.stop();
        // State and id are set before the dispatch, so a "connect" listener already sees
        // isConnected() and id().
        m_state = State::Connected;
        if (packet.data.is_object()) {
            m_id = jsonString(packet.data.value("sid", Json()));
        }
        dispatch(kConnect, Json());
        return;
    }
    case SioType::ConnectError: {
        QString reason;
        // {"message": "no", "data": {"code": 4}} gives the reason "no" and the code 4. A message
        // that is not a string is shown as its JSON text, and a bare string is the reason itself.
        if (packet.data.is_object() && packet.data.contains("message")) {
            const Json& m = packet.data["message"];
            reason = m.is_string() ? jsonString(m) : writeJsonQ(m);
        } else if (packet.data.is_string()) {
            reason = jsonString(packet.data);
        } else {
            reason = QStringLiteral("Подключение отклонено сервером");
        }
        if (packet.data.is_object()) {
            const auto details = packet.data.find("data");
            if (details != packet.data.end() && details->is_object()) {
                const auto code = details->find("code");
                if (code != details->end() && code->is_number_integer()) {
                    // Stored before failConnect, whose listeners may ask for refusalCode().
                    m_refusalCode = code->get<int>();
                }
            }
        }
        // The server keeps its engine session open after a refusal; we end it ourselves.
        failConnect(reason);
        return;
    }
    case SioType::Disconnect:
        // Treated like a lost engine: it becomes "connect_error" while connecting and "disconnect"
        // once connected.
        onEngineLost(QStringLiteral("io server disconnect"));
        return;
    case SioType::Event: {
        if (m_state != State::Connected || !packet.data.is_array() || packet.data.empty() ||
            !packet.data[0].is_string()) {
            return;
        }
        // The name stays in the packet, which outlives the dispatch; the payload is moved out.
        const std::string& name = packet.data[0].get_ref<const std::string&>();
        if (isReserved(name)) {
            return;
        }
        // A prepared payload goes to its taker alone. The copied pointer keeps the taker alive if
        // it calls off() on its own event.
        if (packet.prepared.has_value()) {
            if (const auto it = m_takers.find(name); it != m_takers.end()) {
                const std::shared_ptr<const TakePrepared> take = it->second;
                (*take)(std::move(packet.prepared));
            }
            return;
        }
        Json payload = packet.data.size() > 1 ? std::move(packet.data[1]) : Json();
        dispatch(name, std::move(payload));
        return;
    }
    case SioType::BinaryEvent:
    case SioType::BinaryAck:
        // Binary events reach no listener; with 2 attachments, the next two binary messages are
        // counted down in onIncoming.
        m_pendingAttachments = packet.attachments;
        return;
    case SioType::Ack:
        return;
    }
}

// Only the first report counts: once the state is Idle, a later one does nothing.
void SocketIoClient::onEngineLost(const QString& reason) {
    if (m_state == State::Connecting) {
        failConnect(reason);
        return;
    }
    if (m_state != State::Connected) {
        return;
    }
    ++m_generation;
    endSession();
    dispatch(kDisconnect, Json(reason.toStdString()));
}

// Timeout, refusal and loss all meet here, and the state check lets just the first through. The
// state is Idle before the dispatch, so a listener may call connect() again at once.
void SocketIoClient::failConnect(const QString& reason) {
    if (m_state != State::Connecting) {
        return;
    }
    ++m_generation;
    endSession();
    dispatch(kConnectError, Json(reason.toStdString()));
}

// Plain listeners read the payload by reference first; the owning listener comes last because the
// payload is moved into it.
bool SocketIoClient::dispatch(const std::string& event, Json&& payload) {
    const quint64 generation = m_generation;
    QPointer<SocketIoClient> self(this);
    // After a close only the notice of the close itself goes out.
    const auto goesOn = [&] {
        // self is tested first, since a listener may have deleted the client and m_generation
        // would then be gone. The two closing events go on even if a listener has reconnected.
        return self && (m_generation == generation || event == kDisconnect || event == kConnectError);
    };
    if (const auto it = m_listeners.find(event); it != m_listeners.end() && !it->second.empty()) {
        const auto call = [&](const EntryPtr& entry) {
            entry->listener(payload);
            return goesOn();
        };
        // The common case, one lasting listener, needs no copy of the list.
        if (it->second.size() == 1 && !it->second.front()->once) {
            // The copied pointer keeps the entry alive if its listener calls off().
            const EntryPtr only = it->second.front();
            if (!call(only)) {
                return false;
            }
        } else {
            // Listeners may add, remove or end the connection while we call them: work on a
            // snapshot.
            const std::vector<EntryPtr> snapshot = it->second;
            // One-time entries go before any call, so a listener that triggers the same event
            // again does not run twice. The iterator is not used after this, as a listener may
            // change the map.
            std::erase_if(it->second, [](const EntryPtr& e) { return e->once; });
            for (const EntryPtr& entry : snapshot) {
                if (!call(entry)) {
                    return false;
                }
            }
        }
    }
    // Looked up only now, so an owner that a listener has just added or removed is respected.
    if (const auto it = m_owners.find(event); it != m_owners.end()) {
        const std::shared_ptr<const OwningListener> owner = it->second;
        (*owner)(std::move(payload));
        return goesOn();
    }
    return true;
}

} // namespace velmora::sio
