#include "services/console/web_socket_service.h"

#include "models/text_form.h"
#include "platform/system/tls_trust.h"
#include "services/storage/storage_service.h"
#include "utils/app_config.h"
#include "utils/error_handler.h"
#include "utils/file_logger.h"

#include <QScopeGuard>

#include <algorithm>
#include <any>
#include <cmath>
#include <exception>

namespace velmora {

namespace {

// A failure in a path the stream client does not guard goes to the global handler: an exception
// must never unwind through the event loop.
template <typename Action> void reportingFailures(Action&& action) {
    try {
        action();
    } catch (...) {
        async::reportUnhandled(std::current_exception());
    }
}

} // namespace

WebSocketService::Dependencies
WebSocketService::ofStoredSession(StorageService& storage, const AppConfig& config, FileLogger* logger) {
    Dependencies d;
    d.logger = logger;
    d.readToken = [&storage] { return storage.getToken(); };
    d.saveConsumerKey = [&storage](const QString& key) { async::detach(storage.saveConsumerKey(key)); };
    d.streamUrl = [&config] { return config.wsUrl(); };
    d.tlsReady = [] { return TlsTrust::ready(); };
    return d;
}

WebSocketService::WebSocketService(Dependencies dependencies, QObject* parent)
    : LiveStream(parent), m_deps(std::move(dependencies)) {
    if (!m_deps.readToken) {
        m_deps.readToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    }
    if (!m_deps.saveConsumerKey) {
        m_deps.saveConsumerKey = [](const QString&) {};
    }
    if (!m_deps.streamUrl) {
        // No address: every attempt fails as an unusable one does.
        m_deps.streamUrl = [] { return QString(); };
    }
    if (!m_deps.reconnectDelay) {
        m_deps.reconnectDelay = &WebSocketService::defaultReconnectDelay;
    }
}

WebSocketService::~WebSocketService() {
    // The close below reports itself; nobody may hear of it from an object being destroyed.
    blockSignals(true);
    m_manualDisconnect = true;
    m_reconnectTimer.stop();
    m_reopenTimer.stop();
    ++m_openSerial;
    cleanupSocket();
}

std::chrono::milliseconds WebSocketService::defaultReconnectDelay(int attempt) {
    return std::chrono::seconds(std::clamp(attempt, 1, 3));
}

QString WebSocketService::lostText() {
    return QStringLiteral("Соединение разорвано");
}

QString WebSocketService::createFailedText() {
    return QStringLiteral("Не удалось создать WebSocket");
}

QString WebSocketService::connectErrorText() {
    return QStringLiteral("Ошибка подключения");
}

QCoro::Task<> WebSocketService::connect() {
    auto work = [](WebSocketService* self) -> QCoro::Task<> {
        self->m_manualDisconnect = false;
        if (self->m_socket || self->m_opening) {
            self->emitStatus();
            co_return;
        }
        co_await self->openSocket(false);
    };
    co_await ErrorHandler::suppressAllAsync(loggingAs(u"Не удалось подключить поток сообщений"), work(this));
}

async::LifeGuard::Token WebSocketService::closeAndCancelOpening() {
    m_reconnectTimer.stop();
    // The delayed reopen of a manual reconnect is cancelled too, and so is an open that is still
    // reading the token: nothing opens after this.
    m_reopenTimer.stop();
    ++m_openSerial;
    m_opening = false;
    auto alive = m_life.token();
    cleanupSocket();
    return alive;
}

void WebSocketService::disconnect() {
    ErrorHandler::suppressAll(loggingAs(u"Не удалось отключить поток сообщений"), [this] {
        m_manualDisconnect = true;
        m_isReconnecting = false;
        const auto alive = closeAndCancelOpening();
        if (!alive) {
            return;
        }
        tellConnection(false);
        if (alive) {
            emitStatus();
        }
    });
}

void WebSocketService::reconnect() {
    ErrorHandler::suppressAll(loggingAs(u"Не удалось переподключить поток сообщений"), [this] {
        m_manualDisconnect = false;
        // Our own close schedules nothing: the only reopening is the delayed one below.
        const auto alive = closeAndCancelOpening();
        if (!alive) {
            return;
        }
        m_reconnectAttempts = 0;
        m_lastError.reset();
        m_isReconnecting = true;
        emitStatus();
        if (alive) {
            m_reopenTimer.start(m_deps.manualReconnectDelay);
        }
    });
}

ConnectionStatus WebSocketService::status() const {
    ConnectionStatus s;
    s.isConnected = m_socket && m_socket->isConnected();
    s.isReconnecting = m_isReconnecting;
    s.reconnectAttempts = m_reconnectAttempts;
    s.maxReconnectAttempts = kMaxReconnectAttempts;
    s.totalReconnects = m_totalReconnects;
    s.latencyMs = m_latencyMs;
    s.lastError = m_lastError;
    return s;
}

// Every status report leaves through here.
void WebSocketService::emitStatus() {
    m_pendingStatuses.push_back(status());
    if (m_deliveringStatus) {
        return;
    }
    m_deliveringStatus = true;
    const auto alive = m_life.token();
    // A listener that throws leaves the rest queued for the next report.
    const auto done = qScopeGuard([&] {
        if (alive) {
            m_deliveringStatus = false;
        }
    });
    while (!m_pendingStatuses.empty()) {
        const ConnectionStatus next = m_pendingStatuses.front();
        m_pendingStatuses.pop_front();
        emit statusChanged(next);
        if (!alive) {
            return;
        }
    }
}

void WebSocketService::tellConnection(bool established) {
    emit connectionChanged(established);
}

QString WebSocketService::withoutToken(QString text) const {
    if (m_token.size() >= 4) {
        text.replace(m_token, QStringLiteral("***"));
    }
    return text;
}

std::function<void(std::exception_ptr)> WebSocketService::loggingAs(const char16_t* what) const {
    // Two pointers: the report costs no allocation on the message path.
    return [this, what](std::exception_ptr failure) {
        if (m_deps.logger) {
            // A failure may quote the address, and with it the token.
            m_deps.logger->error(QString::fromUtf16(what), withoutToken(failureDetail(failure)));
        }
    };
}

QCoro::Task<> WebSocketService::openSocket(bool resetAttempts) {
    const quint64 serial = ++m_openSerial;
    const auto alive = m_life.token();
    if (resetAttempts) {
        m_reconnectAttempts = 0;
    }
    m_opening = true;
    const std::optional<QString> token = co_await m_deps.readToken();
    if (m_deps.tlsReady && alive && serial == m_openSerial) {
        co_await m_deps.tlsReady();
    }
    // Disposed, disconnected or superseded while the token or the roots were read: open nothing.
    if (!alive || serial != m_openSerial) {
        co_return;
    }
    m_opening = false;
    // One socket at a time, whatever led here.
    cleanupSocket();
    m_token = token.value_or(QString());
    m_handshakeStarted = m_deps.clock->steady();

    const QString url = m_deps.streamUrl();
    sio::SocketIoClient* socket =
        ErrorHandler::suppressAll(loggingAs(u"Не удалось создать WebSocket"), [&]() -> sio::SocketIoClient* {
            sio::ClientOptions options;
            options.path = QStringLiteral("/socket.io/");
            options.transports = {sio::TransportKind::WebSocket, sio::TransportKind::Polling};
            options.withCredentials = true;
            options.timeout = m_deps.connectTimeout;
            if (!m_token.isEmpty()) {
                options.extraHeaders = {{"Cookie", "token=" + m_token.toUtf8()}, {"Origin", url.toUtf8()}};
                options.query = {{QStringLiteral("token"), m_token}};
            }
            options.log = [this](const QString& note) {
                if (m_deps.logger) {
                    m_deps.logger->error(withoutToken(note));
                }
            };
            return new sio::SocketIoClient(QUrl(url), std::move(options), this);
        });
    if (!socket) {
        scheduleReconnect(createFailedText());
        co_return;
    }
    m_socket = socket;
    ++m_socketsCreated;
    registerHandlers(socket);
    socket->connect();
    emitStatus();
}

namespace {

// A pushed object as the stream's reader leaves it: read into its Message, or the failure of that.
// Any other payload is left as it came (a Json), to be read here.
struct PushedMessage {
    MessagePtr message;
    std::exception_ptr failure;
};

// Runs where the message is read: only the payload itself, nothing of this thread. A missing
// "timestamp" reads as the current time, which is what the stream stamps on it; so an object is
// read as it came, without a copy.
std::any readPushedMessage(Json&& payload) {
    if (!payload.is_object()) {
        return std::move(payload);
    }
    PushedMessage out;
    try {
        out.message = Message::fromJson(std::move(payload));
    } catch (...) {
        out.failure = std::current_exception();
    }
    return out;
}

} // namespace

void WebSocketService::registerHandlers(sio::SocketIoClient* socket) {
    // Events of a socket that is no longer ours are not handled; each handler's failure is
    // swallowed and leaves the state as far as it got.
    const auto handle = [this, socket](auto work) {
        return [this, socket, work](const Json& payload) {
            if (socket != m_socket) {
                return;
            }
            ErrorHandler::suppressAll(loggingAs(u"Событие потока сообщений не обработано"),
                                      [&] { work(payload); });
        };
    };
    socket->on(QStringLiteral("connect"), handle([this, socket](const Json&) { onConnect(socket); }));
    socket->on(QStringLiteral("collaborations:changed"),
               handle([this](const Json&) { emit collaborationsChanged(); }));
    // A message's payload is handed over whole: it becomes the Message without a copy, where the
    // stream read it (off this thread for a large one).
    socket->onPrepared(QStringLiteral("pushMess"), readPushedMessage, [this, socket](std::any&& prepared) {
        if (socket != m_socket) {
            return;
        }
        if (auto* other = std::any_cast<Json>(&prepared)) {
            handleIncomingMessage(std::move(*other));
            return;
        }
        auto* read = std::any_cast<PushedMessage>(&prepared);
        if (!read) {
            return;
        }
        ErrorHandler::suppressAll(loggingAs(u"Сообщение потока не прочитано"), [&] {
            if (read->failure) {
                std::rethrow_exception(read->failure);
            }
            emit messageReceived(read->message);
        });
    });
    socket->on(QStringLiteral("pong"), handle([this](const Json& p) { onPong(p); }));
    socket->on(QStringLiteral("error"), handle([this](const Json& p) { onError(p); }));
    socket->on(QStringLiteral("disconnect"), handle([this](const Json&) { onDisconnect(); }));
    socket->on(QStringLiteral("connect_error"), handle([this](const Json& p) { onConnectError(p); }));
}

void WebSocketService::onConnect(sio::SocketIoClient* socket) {
    m_reconnectTimer.stop();
    m_isReconnecting = false;
    m_reconnectAttempts = 0;
    m_lastError.reset();
    m_latencyMs = m_handshakeStarted ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                           m_deps.clock->steady() - *m_handshakeStarted)
                                           .count()
                                     : 0;
    m_handshakeStarted.reset();
    socket->once(QStringLiteral("consumer"), [this, socket](const Json& payload) {
        if (socket == m_socket) {
            reportingFailures([&] { onConsumer(payload); });
        }
    });
    emitStatus();
}

void WebSocketService::onConsumer(const Json& payload) {
    const auto alive = m_life.token();
    if (!payload.is_null()) {
        const QString key = textFormOf(payload);
        m_deps.saveConsumerKey(key);
        // Storage keeps it for the next run; this run's console takes it from here.
        emit consumerConfirmed(key);
        if (!alive) {
            return;
        }
    }
    tellConnection(true);
    if (alive) {
        emitStatus();
    }
}

void WebSocketService::onPong(const Json& payload) {
    if (!payload.is_number()) {
        return;
    }
    const double value = payload.get<double>();
    if (!std::isfinite(value) || std::fabs(value) > 9e15) {
        return;
    }
    // llround rounds halves away from zero.
    m_latencyMs = std::llround(value);
    emitStatus();
}

void WebSocketService::onError(const Json& payload) {
    if (payload.is_null()) {
        m_lastError.reset();
    } else {
        m_lastError = withoutToken(textFormOf(payload));
    }
    emitStatus();
}

void WebSocketService::onDisconnect() {
    const auto alive = m_life.token();
    tellConnection(false);
    if (!alive) {
        return;
    }
    if (m_manualDisconnect) {
        emitStatus();
        return;
    }
    // Closed by ourselves (a manual reconnect): the caller decides what opens next.
    if (m_closingOwnSocket) {
        return;
    }
    scheduleReconnect(lostText());
}

void WebSocketService::onConnectError(const Json& payload) {
    m_lastError = payload.is_null() ? connectErrorText() : withoutToken(textFormOf(payload));
    const bool refused = m_socket && m_socket->refusalCode() == 401;
    const auto alive = m_life.token();
    tellConnection(false);
    if (alive) {
        scheduleReconnect(*m_lastError);
    }
    if (alive && refused) {
        emit sessionRefused();
    }
}

void WebSocketService::handleIncomingMessage(Json&& payload) {
    ErrorHandler::suppressAll(loggingAs(u"Сообщение потока не прочитано"), [&] {
        // A missing "timestamp" reads as the current time, which is what the stream stamps on
        // it; so an object is read as it came, without a copy.
        MessagePtr message;
        if (payload.is_object()) {
            message = Message::fromJson(std::move(payload));
        } else {
            Json wrapped = Json::object();
            wrapped["msg"] = jsonFrom(textFormOf(payload));
            wrapped["mode"] = "light";
            wrapped["timestamp"] = m_deps.clock->wallMs();
            message = Message::fromJson(std::move(wrapped));
        }
        emit messageReceived(message);
    });
}

void WebSocketService::scheduleReconnect(const QString& reason) {
    if (m_manualDisconnect || m_reconnectTimer.isActive() || m_reopenTimer.isActive()) {
        return;
    }
    cleanupSocket();
    m_lastError = reason;
    if (m_reconnectAttempts < kMaxReconnectAttempts) {
        ++m_reconnectAttempts;
        ++m_totalReconnects;
        m_isReconnecting = true;
        const auto alive = m_life.token();
        emitStatus();
        if (alive) {
            m_reconnectTimer.start(m_deps.reconnectDelay(m_reconnectAttempts));
        }
        return;
    }
    m_isReconnecting = false;
    emitStatus();
}

void WebSocketService::cleanupSocket() {
    m_handshakeStarted.reset();
    sio::SocketIoClient* socket = m_socket;
    if (!socket) {
        return;
    }
    // A connected socket reports its own close as "disconnect", still as the current socket.
    m_closingOwnSocket = true;
    const auto alive = m_life.token();
    socket->disconnect();
    if (!alive) {
        return;
    }
    m_closingOwnSocket = false;
    if (m_socket == socket) {
        m_socket = nullptr;
    }
    socket->deleteLater();
}

} // namespace velmora
