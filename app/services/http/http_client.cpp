#include "services/http/http_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>

namespace velmora {

namespace {

// How a reply that failed below the HTTP layer is classified.
HttpFailure classify(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return HttpFailure::Refused;
    case QNetworkReply::RemoteHostClosedError:
        return HttpFailure::ConnectionClosed;
    case QNetworkReply::HostNotFoundError:
        return HttpFailure::HostNotFound;
    case QNetworkReply::TimeoutError:
        return HttpFailure::ConnectTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpFailure::Tls;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return HttpFailure::NetworkDown;
    case QNetworkReply::TooManyRedirectsError:
        return HttpFailure::TooManyRedirects;
    case QNetworkReply::InsecureRedirectError:
        return HttpFailure::RedirectRefused;
    case QNetworkReply::ProtocolUnknownError:
        return HttpFailure::UnsupportedScheme;
    default:
        return HttpFailure::Other;
    }
}

// Errors of the transport itself, as opposed to those Qt derives from an HTTP error status. A
// broken transfer after the head (ProtocolFailure) leaves a body that cannot be trusted.
bool isTransportError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return (code > 0 && code < 200) || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

QString durationText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? QStringLiteral("%1 с").arg(ms / 1000) : QStringLiteral("%1 мс").arg(ms);
}

HttpTransportError failureOf(const QNetworkReply& reply) {
    const HttpFailure kind = classify(reply.error());
    const QString text =
        kind == HttpFailure::Other ? stripUrlQueries(reply.errorString()) : HttpClient::failureText(kind);
    return HttpTransportError(kind, text);
}

// The sink of send(): the whole body in memory.
class BufferSink final : public HttpSink {
public:
    bool begin(const HttpHead&) override { return true; }
    void write(QByteArrayView piece) override { body.append(piece); }
    QByteArray body;
};

// What one exchange shares with the reply's and the timers' handlers. It lives in the coroutine's
// frame, which outlives them: the timers die with the frame, and the reply's connections are
// made with the reply as context.
struct Exchange {
    HttpSink* sink = nullptr;
    QNetworkReply* reply = nullptr;
    std::optional<HttpFailure> timedOut;
    bool begun = false;
    bool stopping = false; // the sink declined the body or failed: the rest is not read
    bool declined = false;
    std::exception_ptr sinkError;
    HttpHead head;
    qint64 received = 0;

    // Never in place: aborting finishes the reply, which resumes the coroutine, which may end
    // and take this object with it while a handler is still running.
    void stop() {
        stopping = true;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    void beginBody() {
        begun = true;
        head.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        head.contentEncoding = reply->rawHeader("Content-Encoding");
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A compressed body arrives longer than it was declared.
        if (length.isValid() && !reply->hasRawHeader("Content-Encoding")) {
            head.size = length.toLongLong();
        }
        try {
            if (!sink->begin(head)) {
                declined = true;
                stop();
            }
        } catch (...) {
            sinkError = std::current_exception();
            stop();
        }
    }

    void pull() {
        if (stopping) {
            return;
        }
        if (!begun) {
            beginBody();
            if (stopping) {
                return;
            }
        }
        const QByteArray piece = reply->readAll();
        if (piece.isEmpty()) {
            return;
        }
        received += piece.size();
        try {
            sink->write(piece);
            sink->progress(received, head.size);
        } catch (...) {
            sinkError = std::current_exception();
            stop();
        }
    }
};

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
    return QStringLiteral("Сервер не ответил за ") + durationText(limit);
}

QString HttpClient::failureText(HttpFailure kind, std::chrono::milliseconds limit) {
    switch (kind) {
    case HttpFailure::InvalidAddress:
        return QStringLiteral("Некорректный адрес сервера");
    case HttpFailure::Refused:
        return QStringLiteral("Сервер не принимает соединения");
    case HttpFailure::HostNotFound:
        return QStringLiteral("Сервер не найден");
    case HttpFailure::ConnectionClosed:
        return QStringLiteral("Сервер закрыл соединение");
    case HttpFailure::NetworkDown:
        return QStringLiteral("Сеть недоступна");
    case HttpFailure::ConnectTimeout:
        return QStringLiteral("Истекло время ожидания соединения");
    case HttpFailure::Tls:
        return QStringLiteral("Не удалось установить защищённое соединение");
    case HttpFailure::HeadTimeout:
        return headTimeoutText(limit);
    case HttpFailure::AnswerTimeout:
        return QStringLiteral("Ответ сервера не получен за ") + durationText(limit);
    case HttpFailure::RedirectRefused:
        return QStringLiteral("Сервер перенаправил запрос на другой адрес");
    case HttpFailure::TooManyRedirects:
        return QStringLiteral("Слишком много перенаправлений");
    case HttpFailure::UnsupportedScheme:
        return QStringLiteral("Неподдерживаемый протокол адреса сервера");
    case HttpFailure::Other:
        break;
    }
    return {};
}

QCoro::Task<HttpAnswer> HttpClient::send(HttpCall call) const {
    BufferSink sink;
    const HttpHead head = co_await download(std::move(call), sink);
    co_return HttpAnswer{head.status, std::move(sink.body)};
}

QCoro::Task<HttpHead> HttpClient::download(HttpCall call, HttpSink& sink) const {
    if (!call.url.isValid() || call.url.isRelative()) {
        throw HttpTransportError(HttpFailure::InvalidAddress, failureText(HttpFailure::InvalidAddress));
    }
    QNetworkRequest request(call.url);
    for (const auto& [name, value] : call.headers) {
        request.setRawHeader(name, value);
    }
    // Our Cookie header must reach the server unchanged, and nothing it sets is kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The Authorization header is re-sent on a redirect: never to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    // Resumed from inside the reply's own finished signal: delete it later, never in place.
    const auto later = [](QNetworkReply* r) { r->deleteLater(); };
    std::unique_ptr<QNetworkReply, decltype(later)> reply(
        call.body ? m_network->sendCustomRequest(request, call.method, *call.body)
                  : m_network->sendCustomRequest(request, call.method),
        later);
    Exchange exchange;
    exchange.sink = &sink;
    exchange.reply = reply.get();
    QNetworkReply* raw = reply.get();
    // Qt holds back no more than this before the sink takes it: a large body never piles up in
    // memory when the event loop is busy.
    raw->setReadBufferSize(256 * 1024);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&exchange] { exchange.pull(); });

    // The head's deadline stops when the head is in and starts again for the head after a
    // followed redirect; the answer's, when given, covers the whole exchange.
    UiTimers& timers = *m_timers;
    std::unique_ptr<UiTimers::Handle> headWait;
    const auto startHeadWait = [&timers, &headWait, &exchange, limit = call.headTimeout] {
        headWait = timers.start(limit, [&exchange] {
            exchange.timedOut = HttpFailure::HeadTimeout;
            exchange.stop();
        });
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&headWait] { headWait.reset(); });
    QObject::connect(raw, &QNetworkReply::redirected, raw, [&startHeadWait] { startHeadWait(); });
    startHeadWait();
    std::unique_ptr<UiTimers::Handle> answerWait;
    if (call.answerTimeout) {
        answerWait = timers.start(*call.answerTimeout, [&exchange] {
            if (!exchange.timedOut) {
                exchange.timedOut = HttpFailure::AnswerTimeout;
            }
            exchange.stop();
        });
    }

    if (!raw->isFinished()) {
        co_await raw;
    }
    headWait.reset();
    answerWait.reset();

    if (exchange.timedOut) {
        const auto limit =
            *exchange.timedOut == HttpFailure::HeadTimeout ? call.headTimeout : *call.answerTimeout;
        throw HttpTransportError(*exchange.timedOut, failureText(*exchange.timedOut, limit));
    }
    if (exchange.sinkError) {
        std::rethrow_exception(exchange.sinkError);
    }
    if (exchange.declined) {
        co_return exchange.head;
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(raw->error()) || !status.isValid()) {
        throw failureOf(*raw);
    }
    // The rest of the body, and the head of an answer without one.
    exchange.pull();
    if (exchange.sinkError) {
        std::rethrow_exception(exchange.sinkError);
    }
    co_return exchange.head;
}

} // namespace velmora
