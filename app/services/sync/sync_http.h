#pragma once
// One HTTP exchange of the sync client: no cookie jar, redirects only within the origin, nothing
// cached, and a limit on the wait for the status line and headers (the body may take its time).

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QNetworkRequest>

#include <chrono>

class QNetworkAccessManager;

namespace velmora {

struct SyncHttpAnswer {
    int status = 0;
    QByteArray body;
};

// Throws SyncNetworkError when no complete answer arrives: no connection, a refused redirect, a
// broken transfer, or no head within headTimeout.
QCoro::Task<SyncHttpAnswer> sendSyncHttp(QNetworkAccessManager& network, QNetworkRequest request,
                                         QByteArray method, QByteArray body,
                                         std::chrono::milliseconds headTimeout);

} // namespace velmora
