#include "services/http_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace velmora {

namespace {

// Russian descriptions for the failures a user can do something about; the rest keep Qt's own
// text with any URL query removed.
QString describe(QNetworkReply::NetworkError error, const QString& qtText) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Сервер не принимает соединения");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Сервер закрыл соединение");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Сервер не найден");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Истекло время ожидания соединения");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Не удалось установить защищённое соединение");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("Сеть недоступна");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Слишком много перенаправлений");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("Сервер перенаправил запрос на другой адрес");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("Неподдерживаемый протокол адреса сервера");
    default:
        return stripUrlQueries(qtText);
    }
}

// Errors below the HTTP layer: even with a status already received, the body cannot be trusted.
bool isTransportError(QNetworkReply::NetworkError error) {
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

} // namespace

QString stripUrlQueries(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype scheme = text.indexOf(QStringLiteral("://"), i);
        if (scheme < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        qsizetype end = scheme + 3;
        while (end < text.size() && !text.at(end).isSpace()) {
            ++end;
        }
        const QStringView url = QStringView(text).mid(i, end - i);
        const qsizetype cut = url.indexOf(QLatin1Char('?'));
        out += cut < 0 ? url : url.left(cut);
        i = end;
    }
    return out;
}

QString HttpClient::headTimeoutText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0) {
        return QStringLiteral("Сервер не ответил за %1 с").arg(ms / 1000);
    }
    return QStringLiteral("Сервер не ответил за %1 мс").arg(ms);
}

QNetworkAccessManager& HttpClient::manager() {
    // Owned by the application object so that it goes before the event loop's machinery does.
    static QPointer<QNetworkAccessManager> instance;
    if (!instance) {
        instance = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *instance;
}

QCoro::Task<HttpAnswer> HttpClient::send(HttpCall call) {
    QNetworkRequest request(call.url);
    for (const auto& [name, value] : call.headers) {
        request.setRawHeader(name, value);
    }
    // Our Cookie header must reach the service unchanged, and nothing it sets is kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The Authorization header is re-sent on a redirect: never to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    // Resumed from inside the reply's own finished signal: delete it later, never in place.
    const auto later = [](QNetworkReply* r) { r->deleteLater(); };
    std::unique_ptr<QNetworkReply, decltype(later)> reply(
        manager().sendCustomRequest(request, call.method, call.body), later);
    auto timedOut = std::make_shared<bool>(false);
    QTimer headTimer;
    headTimer.setSingleShot(true);
    // A coarse timer may fire 5 % early; a head at 7.8 s must still count.
    headTimer.setTimerType(Qt::PreciseTimer);
    headTimer.setInterval(call.headTimeout);
    QNetworkReply* raw = reply.get();
    QObject::connect(&headTimer, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, &headTimer, &QTimer::stop);
    // A followed redirect waits for a new head.
    QObject::connect(raw, &QNetworkReply::redirected, &headTimer, qOverload<>(&QTimer::start));
    headTimer.start();

    if (!raw->isFinished()) {
        co_await raw;
    }
    headTimer.stop();

    if (*timedOut) {
        throw HttpTransportError(headTimeoutText(call.headTimeout));
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(raw->error()) || !status.isValid()) {
        throw HttpTransportError(describe(raw->error(), raw->errorString()));
    }
    co_return HttpAnswer{status.toInt(), raw->readAll()};
}

} // namespace velmora
