#pragma once
// The client of the log service's REST interface. It keeps no session of its own: the base address
// is read from the configuration and the session from storage at every call. Its calls are
// virtual so that a test can replace single ones.

#include "models/auth_status_info.h"
#include "models/collaboration.h"
#include "platform/json/json.h"
#include "platform/time/clock.h"
#include "services/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace velmora {

class AppConfig;
class FileLogger;
class StorageService;

class ApiService {
public:
    struct Dependencies {
        StorageService* storage = nullptr;
        const AppConfig* config = nullptr;
        const HttpClient* http = nullptr;
        // The limit on the wait for an answer's status line and headers.
        std::chrono::milliseconds headTimeout{8000};
        FileLogger* logger = nullptr;
        // Times the session check of getAuthStatusInfo.
        const Clock* clock = &Clock::system();
    };

    explicit ApiService(Dependencies deps);
    virtual ~ApiService();
    ApiService(const ApiService&) = delete;
    ApiService& operator=(const ApiService&) = delete;

    // POST /auth. Stores the session when the answer's "status" is "ok"; returns the answer.
    // Unlike the other calls, a failed connection or an unreadable body passes through as it is.
    virtual QCoro::Task<Json> auth(QString login, QString password);
    // POST /registration; stores the session like auth.
    virtual QCoro::Task<Json> registerUser(QString login, QString password);
    // POST /logout and /logout-all. The stored session is cleared whether or not the call works.
    virtual QCoro::Task<> logout();
    virtual QCoro::Task<> logoutAll();

    virtual QCoro::Task<Json> whoami();
    // True exactly when /whoami answers "status" "ok"; never throws.
    virtual QCoro::Task<bool> checkAuth();
    // Never throws.
    virtual QCoro::Task<AuthStatusInfo> getAuthStatusInfo();

    // GET /sessions: the "sessions" list, empty when absent or null.
    virtual QCoro::Task<Json> getSessions();
    // DELETE /sessions/<id>: true when the service answered "status" "ok".
    virtual QCoro::Task<bool> terminateSession(QString sessionId);

    // The collaborations of the user; elements that are not objects are skipped, one unreadable
    // element fails the list (JsonTypeError).
    virtual QCoro::Task<QList<Collaboration>> getCollaborations();
    virtual QCoro::Task<CollaborationDetails> getCollaboration(qint64 collaborationId);
    virtual QCoro::Task<Collaboration> createCollaboration(QString name);
    // The whole answer; callers read "alreadyMember" and "collaborationId".
    virtual QCoro::Task<Json> joinCollaboration(QString inviteToken);
    virtual QCoro::Task<> leaveCollaboration(qint64 collaborationId);
    virtual QCoro::Task<> deleteCollaboration(qint64 collaborationId);
    virtual QCoro::Task<> removeCollaborationMember(qint64 collaborationId, qint64 memberId);

    // One path segment for an id or code from outside: percent-encoded so that "/", "?", "#"
    // and "%" stay inside it; none for an empty text or one of dots only, which the HTTP layer
    // would resolve into another path.
    static std::optional<QString> pathSegment(const QString& value);

    // The service's address as configured (invite links are made from it).
    QString baseUrl() const;

    // Told, on the next turn of the event loop, when the service refuses the stored session: a
    // 401 answer to a call that carried it. By then the session is removed locally. One listener:
    // the screen that shows the session; empty to stop.
    void setSessionRefusedListener(std::function<void()> listener) { m_sessionRefused = std::move(listener); }

    // Where a failure that its caller turns into a text for the user is written.
    FileLogger* logger() const { return m_deps.logger; }

    // Tests shorten the limit.
    std::chrono::milliseconds headTimeout() const { return m_deps.headTimeout; }
    void setHeadTimeout(std::chrono::milliseconds limit) { m_deps.headTimeout = limit; }

protected:
    // Removes the refused session from storage and tells the listener.
    QCoro::Task<> endRefusedSession();

private:
    QCoro::Task<HttpHeaders> getHeaders();
    QCoro::Task<HttpAnswer> send(const QString& path, const QByteArray& method,
                                 const std::optional<Json>& body);
    // The common request: the answer object, or AuthException / ApiException.
    QCoro::Task<Json> request(QString path, QByteArray method = "GET", std::optional<Json> body = {});
    QCoro::Task<> storeSession(const Json& answer, bool isRegistration);
    QCoro::Task<> postThenClear(QCoro::Task<Json> call);

    Dependencies m_deps;
    std::function<void()> m_sessionRefused;
};

} // namespace velmora
