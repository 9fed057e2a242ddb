#pragma once
// What the main-screen controller uses of the rest of the program: the live stream, the stored
// session and settings, and the service's calls. The defaults reach the real services; tests
// replace single members.

#include "models/auth_status_info.h"
#include "models/collaboration.h"
#include "models/user.h"
#include "platform/json/json.h"
#include "services/web_socket_service.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace velmora {

// The live log stream as the controller drives it.
class LiveStream {
public:
    virtual ~LiveStream() = default;
    virtual QCoro::Task<> connect(WebSocketService::CollaborationsChanged onCollaborationsChanged,
                                  WebSocketService::ConnectionChange onConnectionChange,
                                  WebSocketService::MessageHandler onMessage,
                                  WebSocketService::StatusHandler onStatus) = 0;
    virtual void disconnect() = 0;
    virtual void reconnect() = 0;
};

class MainScreenBackend {
public:
    virtual ~MainScreenBackend() = default;

    // A WebSocketService reading the stored token and keeping the announced consumer key.
    virtual std::unique_ptr<LiveStream> createStream();

    virtual QCoro::Task<std::optional<User>> getUser();
    virtual QCoro::Task<std::optional<QString>> getConsumerKey();
    virtual QCoro::Task<bool> getAutoCheckUpdates();
    virtual QCoro::Task<std::optional<QString>> getLastSection();
    // Not awaited by the controller.
    virtual void saveLastSection(const QString& sectionName);

    virtual QCoro::Task<AuthStatusInfo> getAuthStatusInfo();
    virtual QCoro::Task<bool> checkAuth();

    virtual QCoro::Task<QList<Collaboration>> getCollaborations();
    virtual QCoro::Task<Collaboration> createCollaboration(QString name);
    virtual QCoro::Task<Json> joinCollaboration(QString inviteToken);
    virtual QCoro::Task<> leaveCollaboration(qint64 collaborationId);
    virtual QCoro::Task<> deleteCollaboration(qint64 collaborationId);
    virtual QCoro::Task<> removeCollaborationMember(qint64 collaborationId, qint64 memberId);

    // Milliseconds since the epoch (pin times).
    virtual qint64 nowMs();
};

} // namespace velmora
