/*
 * Connects the main screen's replaceable backend to the real storage, service and WebSocket code.
 * The awaited calls return the service's own task unchanged, so a failure reaches whoever awaits
 * it. The two saves, of the last section and of the consumer key, are detached instead, and their
 * callers go on at once.
 */
#include "controllers/main_screen_backend.h"

#include "platform/async/async.h"
#include "services/api_service.h"
#include "services/storage_service.h"

#include <QDateTime>

namespace velmora {

namespace {

// Adapts WebSocketService to the LiveStream interface. It owns the service by value, so the
// connection's object lives exactly as long as the stream.
class WebSocketLiveStream : public LiveStream {
public:
    explicit WebSocketLiveStream(WebSocketService::Dependencies dependencies)
        : m_service(std::move(dependencies)) {}

    QCoro::Task<> connect(WebSocketService::CollaborationsChanged onCollaborationsChanged,
                          WebSocketService::ConnectionChange onConnectionChange,
                          WebSocketService::MessageHandler onMessage,
                          WebSocketService::StatusHandler onStatus) override {
        // Not a coroutine itself: the callbacks are moved on and the service's task is returned,
        // so no second coroutine frame sits between the caller and the connection.
        return m_service.connect(std::move(onCollaborationsChanged), std::move(onConnectionChange),
                                 std::move(onMessage), std::move(onStatus));
    }
    void disconnect() override { m_service.disconnect(); }
    void reconnect() override { m_service.reconnect(); }

private:
    WebSocketService m_service;
};

} // namespace

// The session and the settings both come from the storage service.
std::unique_ptr<LiveStream> MainScreenBackend::createStream() {
    WebSocketService::Dependencies d;
    // Passed as a function rather than a value, so the token is read when the service asks for it,
    // not when the stream is created.
    d.readToken = &StorageService::getToken;
    // The callback returns nothing that could be awaited, so the write is started and left to
    // finish by itself.
    d.saveConsumerKey = [](const QString& key) { async::detach(StorageService::saveConsumerKey(key)); };
    return std::make_unique<WebSocketLiveStream>(std::move(d));
}

QCoro::Task<std::optional<User>> MainScreenBackend::getUser() {
    return StorageService::getUser();
}

QCoro::Task<std::optional<QString>> MainScreenBackend::getConsumerKey() {
    return StorageService::getConsumerKey();
}

QCoro::Task<bool> MainScreenBackend::getAutoCheckUpdates() {
    return StorageService::getAutoCheckUpdates();
}

QCoro::Task<std::optional<QString>> MainScreenBackend::getLastSection() {
    return StorageService::getLastSection();
}

void MainScreenBackend::saveLastSection(const QString& sectionName) {
    async::detach(StorageService::saveLastSection(sectionName));
}

QCoro::Task<AuthStatusInfo> MainScreenBackend::getAuthStatusInfo() {
    return ApiService::getAuthStatusInfo();
}

QCoro::Task<bool> MainScreenBackend::checkAuth() {
    return ApiService::checkAuth();
}

QCoro::Task<QList<Collaboration>> MainScreenBackend::getCollaborations() {
    return ApiService::getCollaborations();
}

QCoro::Task<Collaboration> MainScreenBackend::createCollaboration(QString name) {
    return ApiService::createCollaboration(std::move(name));
}

QCoro::Task<Json> MainScreenBackend::joinCollaboration(QString inviteToken) {
    return ApiService::joinCollaboration(std::move(inviteToken));
}

QCoro::Task<> MainScreenBackend::leaveCollaboration(qint64 collaborationId) {
    return ApiService::leaveCollaboration(collaborationId);
}

QCoro::Task<> MainScreenBackend::deleteCollaboration(qint64 collaborationId) {
    return ApiService::deleteCollaboration(collaborationId);
}

QCoro::Task<> MainScreenBackend::removeCollaborationMember(qint64 collaborationId, qint64 memberId) {
    return ApiService::removeCollaborationMember(collaborationId, memberId);
}

qint64 MainScreenBackend::nowMs() {
    // Wall-clock time, comparable between runs of the program; it can step backwards when the
    // system clock is set.
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace velmora
