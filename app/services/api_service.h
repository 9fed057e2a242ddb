#pragma once
// The client of the log service's REST interface. Static and stateless: the base address is read
// from the configuration and the session from storage at every call.

#include "models/auth_status_info.h"
#include "models/collaboration.h"
#include "platform/json/json.h"
#include "services/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace velmora {

class ApiService {
public:
    // POST /auth. Stores the session when the answer's "status" is "ok"; returns the answer.
    // Unlike the other calls, a failed connection or an unreadable body passes through as it is.
    static QCoro::Task<Json> auth(QString login, QString password);
    // POST /registration; stores the session like auth.
    static QCoro::Task<Json> registerUser(QString login, QString password);
    // POST /logout and /logout-all. The stored session is cleared whether or not the call works.
    static QCoro::Task<> logout();
    static QCoro::Task<> logoutAll();

    static QCoro::Task<Json> whoami();
    // True exactly when /whoami answers "status" "ok"; never throws.
    static QCoro::Task<bool> checkAuth();
    // Never throws.
    static QCoro::Task<AuthStatusInfo> getAuthStatusInfo();

    // GET /sessions: the "sessions" list, empty when absent or null.
    static QCoro::Task<Json> getSessions();
    // DELETE /sessions/<id>: true when the service answered "status" "ok".
    static QCoro::Task<bool> terminateSession(QString sessionId);

    // The collaborations of the user; elements that are not objects are skipped, one unreadable
    // element fails the list (JsonTypeError).
    static QCoro::Task<QList<Collaboration>> getCollaborations();
    static QCoro::Task<CollaborationDetails> getCollaboration(qint64 collaborationId);
    static QCoro::Task<Collaboration> createCollaboration(QString name);
    // The whole answer; callers read "alreadyMember" and "collaborationId".
    static QCoro::Task<Json> joinCollaboration(QString inviteToken);
    static QCoro::Task<> leaveCollaboration(qint64 collaborationId);
    static QCoro::Task<> deleteCollaboration(qint64 collaborationId);
    static QCoro::Task<> removeCollaborationMember(qint64 collaborationId, qint64 memberId);

    // One path segment for an id or code from outside: percent-encoded so that "/", "?", "#"
    // and "%" stay inside it; none for an empty text or one of dots only, which the HTTP layer
    // would resolve into another path.
    static std::optional<QString> pathSegment(const QString& value);

    // The limit on the wait for an answer's status line and headers (8 s; tests shorten it).
    static std::chrono::milliseconds headTimeout();
    static void setHeadTimeout(std::chrono::milliseconds limit);

private:
    static QCoro::Task<HttpHeaders> getHeaders();
    static QCoro::Task<HttpAnswer> send(const QString& path, const QByteArray& method,
                                        const std::optional<Json>& body);
    // The common request: the answer object, or AuthException / ApiException.
    static QCoro::Task<Json> request(QString path, QByteArray method = "GET", std::optional<Json> body = {});
    static QCoro::Task<> storeSession(const Json& answer, bool isRegistration);
};

} // namespace velmora
