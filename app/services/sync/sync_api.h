#pragma once
// The client of the service's cloud sync API under "/sync/projects". It keeps no state between
// requests; every request carries the service's headers, built anew from the credentials source.

#include "platform/json/json.h"
#include "services/http/http_client.h"
#include "services/sync/sync_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace velmora {

// The stored session id and token; an empty text is not sent.
struct SyncCredentials {
    QString sessionId;
    QString token;
};
using SyncCredentialsSource = std::function<QCoro::Task<SyncCredentials>()>;

class SyncApi {
public:
    static constexpr std::chrono::milliseconds kHeadTimeout{15000};

    SyncApi(QNetworkAccessManager& network, QString baseUrl, SyncCredentialsSource credentials,
            std::chrono::milliseconds headTimeout = kHeadTimeout);

    QCoro::Task<QList<CloudProjectRef>> listProjects();
    // Nothing when the cloud holds no such project (404 or no record in the answer).
    QCoro::Task<std::optional<CloudProjectRef>> getProject(QString projectId);
    QCoro::Task<std::optional<CloudManifest>> getManifest(QString projectId);
    QCoro::Task<std::optional<QString>> getObject(QString projectId, QString hash);
    // Throws SyncConflictException when baseRevision is not the cloud's current revision.
    QCoro::Task<CloudProjectRef> putManifest(QString projectId, std::int64_t baseRevision, QString envelope,
                                             QStringList keepObjects);
    QCoro::Task<void> putObject(QString projectId, QString hash, QString envelope);
    QCoro::Task<void> deleteProject(QString projectId);

    // Reading of the service's records (also used by the tests of odd answers).
    static CloudProjectRef refFromJson(const Json& record);
    // A number with its fraction dropped; nothing for other values.
    static std::optional<std::int64_t> integerOf(const Json& value);

private:
    QCoro::Task<std::optional<Json>> request(QByteArray method, QString path, std::optional<Json> body = {});
    QCoro::Task<std::optional<Json>> readOrNothing(QString path);

    HttpClient m_http;
    QString m_baseUrl;
    SyncCredentialsSource m_credentials;
    std::chrono::milliseconds m_headTimeout;
};

} // namespace velmora
