#pragma once
// The local service with its sync endpoints, and a sync client signed in to it as one user.

#include "services/sync/sync_api.h"
#include "support/dev_service.h"

#include <QNetworkAccessManager>

#include <memory>

namespace velmora::test {

inline SyncCredentialsSource fixedCredentials(SyncCredentials credentials) {
    return [credentials]() -> QCoro::Task<SyncCredentials> { co_return credentials; };
}

// A token of the local service for the given user (minted through its test route).
inline QString mintSyncToken(DevService& service, const QString& login) {
    return QString::fromStdString(
        service.post(QStringLiteral("/__test/sync-token"), {{"login", login.toStdString()}})
            .json()
            .value("token", ""));
}

inline std::unique_ptr<SyncApi> makeSyncApi(QNetworkAccessManager& network, DevService& service,
                                            SyncCredentials credentials,
                                            std::chrono::milliseconds headTimeout = SyncApi::kHeadTimeout) {
    return std::make_unique<SyncApi>(network, service.baseUrl(), fixedCredentials(std::move(credentials)),
                                     headTimeout);
}

// Answers the next sync request with a canned status and raw body.
inline void cannedSyncAnswer(DevService& service, int status, const QByteArray& body,
                             Json extra = Json::object()) {
    Json answer = {{"status", status}, {"bodyHex", body.toHex().toStdString()}, {"times", 1}};
    answer.update(extra);
    service.setSwitches({{"syncAnswer", answer}});
}

} // namespace velmora::test
