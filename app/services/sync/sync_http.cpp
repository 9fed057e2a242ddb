/*
 * Sends one request, suspends the coroutine until the reply finishes, and returns status and body
 * or throws SyncNetworkError. An HTTP error status is an ordinary answer for the caller to judge.
 * A timer limits the wait for the head by aborting the reply, which also ends the suspension.
 */
#include "services/sync/sync_http.h"

#include "services/sync/sync_types.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <memory>

namespace velmora {

namespace {

// The coroutine can resume inside the reply's own finished signal, where deleting the sender at
// once would be unsafe.
struct LaterDeleter {
    void operator()(QObject* o) const { o->deleteLater(); }
};

// Errors of the transport itself, as opposed to those Qt derives from an HTTP error status.
bool isTransportError(QNetworkReply::NetworkError e) {
    // Qt keeps connection and proxy errors below 200; HTTP 404, for example, becomes 203 and is
    // not a transport error.
    const int code = static_cast<int>(e);
    return (code > 0 && code < 200) || e == QNetworkReply::ProtocolUnknownError ||
           e == QNetworkReply::ProtocolFailure;
}

} // namespace

QCoro::Task<SyncHttpAnswer> sendSyncHttp(QNetworkAccessManager& network, QNetworkRequest request,
                                         QByteArray method, QByteArray body,
                                         std::chrono::milliseconds headTimeout) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // The headers are built anew for each request; the manager's jar and cache stay out of it.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    // A null body sends none; an empty but non-null one is passed on as data.
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        body.isNull() ? network.sendCustomRequest(request, method)
                      : network.sendCustomRequest(request, method, body));
    QTimer headTimer;
    headTimer.setSingleShot(true);
    bool timedOut = false;
    QNetworkReply* raw = reply.get();
    QObject::connect(&headTimer, &QTimer::timeout, raw, [raw, &timedOut] {
        // Set before the abort, which can emit finished and resume the coroutine at once.
        timedOut = true;
        raw->abort();
    });
    // The limit covers the head only; a followed redirect starts a new wait.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &headTimer, &QTimer::stop);
    // Restarts with the full interval, so one redirect can double the total wait.
    QObject::connect(raw, &QNetworkReply::redirected, &headTimer, [&headTimer] { headTimer.start(); });
    headTimer.start(headTimeout);

    if (!raw->isFinished()) {
        co_await raw;
    }
    headTimer.stop();
    // Tested first, because the abort also leaves a transport error.
    if (timedOut) {
        throw SyncNetworkError(
            QStringLiteral("Сервер синхронизации не ответил за %1 с").arg(headTimeout.count() / 1000.0));
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A transfer broken after the head has a valid status but still throws, so a truncated body is
    // not returned.
    if (!status.isValid() || isTransportError(raw->error())) {
        throw SyncNetworkError(QStringLiteral("Нет связи с сервером синхронизации: ") + raw->errorString());
    }
    co_return SyncHttpAnswer{status.toInt(), raw->readAll()};
}

} // namespace velmora
