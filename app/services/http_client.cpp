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

namespace {

// Resumed from inside the reply's own finished signal: delete it later, never in place.
struct LaterDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, LaterDeleter>;

// Aborts the reply when the limit passes first: the limit on the head stops once the head is in
// and starts anew for a followed redirect; the limit on the whole answer runs to its end.
class Deadline {
public:
    enum Scope { head, wholeAnswer };

    Deadline(QNetworkReply* reply, std::chrono::milliseconds limit, Scope scope) {
        m_timer.setSingleShot(true);
        // A coarse timer may fire 5 % early; a head at 7.8 s must still count.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(limit);
        QObject::connect(&m_timer, &QTimer::timeout, reply, [reply, passed = m_passed] {
            *passed = true;
            reply->abort();
        });
        if (scope == head) {
            QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_timer, &QTimer::stop);
            QObject::connect(reply, &QNetworkReply::redirected, &m_timer, qOverload<>(&QTimer::start));
        }
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    bool passed() const { return *m_passed; }

private:
    QTimer m_timer;
    std::shared_ptr<bool> m_passed = std::make_shared<bool>(false);
};

ReplyPtr startReply(QNetworkAccessManager& network, const HttpCall& call) {
    QNetworkRequest request(call.url);
    for (const auto& [name, value] : call.headers) {
        request.setRawHeader(name, value);
    }
    // Our Cookie header must reach the service unchanged, and nothing it sets is kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The Authorization header is re-sent on a redirect: never to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return ReplyPtr(network.sendCustomRequest(request, call.method, call.body));
}

} // namespace

QCoro::Task<HttpAnswer> HttpClient::send(HttpCall call) {
    const ReplyPtr reply = startReply(manager(), call);
    QNetworkReply* raw = reply.get();
    Deadline head(raw, call.headTimeout, Deadline::head);
    std::optional<Deadline> whole;
    if (call.answerTimeout) {
        whole.emplace(raw, *call.answerTimeout, Deadline::wholeAnswer);
    }

    if (!raw->isFinished()) {
        co_await raw;
    }
    head.stop();
    if (whole) {
        whole->stop();
    }

    if (head.passed()) {
        throw HttpTransportError(headTimeoutText(call.headTimeout));
    }
    if (whole && whole->passed()) {
        throw HttpTransportError(QStringLiteral("Ответ сервера не пришёл целиком за %1 с")
                                     .arg(call.answerTimeout->count() / 1000.0));
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(raw->error()) || !status.isValid()) {
        throw HttpTransportError(describe(raw->error(), raw->errorString()));
    }
    co_return HttpAnswer{status.toInt(), raw->readAll()};
}

QCoro::Task<int> HttpClient::stream(HttpCall call, HttpBodySink sink) {
    const ReplyPtr reply = startReply(manager(), call);
    QNetworkReply* raw = reply.get();
    // Qt holds back no more than this before we take it, so the body never piles up in memory.
    raw->setReadBufferSize(256 * 1024);
    Deadline head(raw, call.headTimeout, Deadline::head);

    struct Progress {
        bool opened = false;
        bool refused = false;
    };
    auto state = std::make_shared<Progress>();
    const auto refuse = [raw, state] {
        state->refused = true;
        raw->abort();
    };
    // Takes what has arrived; the sink is opened with the first piece of a 200 answer (or at its
    // end, for an empty body). Any other body is read and dropped, so that it cannot fill the buffer.
    const auto pump = [raw, state, &sink, refuse] {
        if (state->refused) {
            return;
        }
        if (raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            raw->skip(raw->bytesAvailable());
            return;
        }
        try {
            if (!state->opened) {
                state->opened = true;
                if (!sink.open()) {
                    return refuse();
                }
            }
            const QByteArray piece = raw->readAll();
            if (!piece.isEmpty() && !sink.write(piece)) {
                refuse();
            }
        } catch (...) {
            refuse();
        }
    };
    // Both refer to this frame: they go before it does.
    const QMetaObject::Connection pieces = QObject::connect(raw, &QNetworkReply::readyRead, raw, pump);
    const QMetaObject::Connection counts = QObject::connect(
        raw, &QNetworkReply::downloadProgress, raw, [state, &sink](qint64 received, qint64 total) {
            if (state->opened && !state->refused && sink.progress) {
                sink.progress(received, total);
            }
        });

    if (!raw->isFinished()) {
        co_await raw;
    }
    head.stop();
    QObject::disconnect(pieces);
    QObject::disconnect(counts);
    if (head.passed()) {
        throw HttpTransportError(headTimeoutText(call.headTimeout));
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (state->refused) {
        co_return status.toInt();
    }
    if (isTransportError(raw->error()) || !status.isValid()) {
        throw HttpTransportError(describe(raw->error(), raw->errorString()));
    }
    pump();
    co_return status.toInt();
}

} // namespace velmora
