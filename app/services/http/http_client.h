#pragma once
// The one HTTP helper of the program's clients (REST, sync, updater). Our headers go out exactly
// as given (no cookie jar, no cache), a redirect is followed only within the same origin, and the
// wait for the status line and headers is limited by the caller's deadline; a body may take as
// long as it needs unless the caller limits the whole answer. A request that gets no answer fails
// with one of a few kinds of transport failure, each with one Russian text that never holds a
// URL's query or a header.

#include "platform/errors/user_text_error.h"
#include "platform/time/ui_timers.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace velmora {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpCall {
    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers;
    // None sends no body at all; an empty one is sent as a body of length 0.
    std::optional<QByteArray> body;
    // Each client has its own: the REST client 8 s, the sync client 15 s, the updater 12 s.
    std::chrono::milliseconds headTimeout{8000};
    // A limit on the whole answer, body included, for small answers such as a release record.
    std::optional<std::chrono::milliseconds> answerTimeout;
};

struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// The status line and headers of a streamed answer.
struct HttpHead {
    int status = 0;
    std::optional<qint64> size; // the body's length when the answer declares it
    // As the answer names it. The body is decoded already unless the call asked for encodings
    // with its own Accept-Encoding header.
    QByteArray contentEncoding;
};

// Where a streamed answer's body goes while it arrives.
class HttpSink {
public:
    virtual ~HttpSink() = default;
    // The head is in. False takes no body: the transfer stops and the download gives the head.
    virtual bool begin(const HttpHead& head) = 0;
    // The next piece of the body. An exception stops the transfer and fails the download with it.
    virtual void write(QByteArrayView piece) = 0;
    // Bytes of the body received so far, with the total when the answer declared one.
    virtual void progress(qint64 received, std::optional<qint64> total) {
        Q_UNUSED(received);
        Q_UNUSED(total);
    }
};

// Why a request got no (complete) answer.
enum class HttpFailure {
    InvalidAddress,    // not an absolute URL
    Refused,           // nothing listens at the address
    HostNotFound,      // the name does not resolve
    ConnectionClosed,  // the server closed the connection before the answer was complete
    NetworkDown,       // no network
    ConnectTimeout,    // the connection itself timed out
    Tls,               // no secure connection could be set up
    HeadTimeout,       // no status line and headers within the call's head limit
    AnswerTimeout,     // the whole answer not in within the call's answer limit
    RedirectRefused,   // a redirect to another origin
    TooManyRedirects,  // a redirect loop
    UnsupportedScheme, // an address that is not http or https
    Other,             // anything else: the platform's own description, without URL queries
};

class HttpTransportError : public UserTextError {
public:
    HttpTransportError(HttpFailure kind, const QString& text) : UserTextError(text), m_kind(kind) {}
    HttpFailure kind() const { return m_kind; }

private:
    HttpFailure m_kind;
};

class HttpClient {
public:
    // The deadlines run on the timers (the event loop's unless told).
    explicit HttpClient(QNetworkAccessManager& network, UiTimers& timers = UiTimers::system())
        : m_network(&network), m_timers(&timers) {}

    // The whole answer. Throws HttpTransportError when no complete answer arrived.
    QCoro::Task<HttpAnswer> send(HttpCall call) const;
    // The answer's body handed to the sink piece by piece as it arrives; gives the head. Throws
    // HttpTransportError as send() does, or what the sink threw.
    QCoro::Task<HttpHead> download(HttpCall call, HttpSink& sink) const;

    // The text of each kind of failure; Other has none of its own.
    static QString failureText(HttpFailure kind, std::chrono::milliseconds limit = {});
    // The description of a head that did not arrive within the limit.
    static QString headTimeoutText(std::chrono::milliseconds limit);

private:
    QNetworkAccessManager* m_network;
    UiTimers* m_timers;
};

// Removes the query part of every URL in a text (a token may travel there).
QString stripUrlQueries(const QString& text);

} // namespace velmora
