#pragma once
// One HTTP exchange with the service: our headers go out exactly as given (no cookie jar), a
// redirect is followed only within the same origin, and only the wait for the status line and
// headers is limited; a body may take as long as it needs.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

namespace velmora {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpCall {
    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers;
    QByteArray body;
    std::chrono::milliseconds headTimeout{8000};
    // A limit on the whole answer, body included, where one is wanted.
    std::optional<std::chrono::milliseconds> answerTimeout;
};

struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// No answer at all: no connection, a refused redirect, or the head did not come in time. The
// text is ours, in Russian, and never holds the URL's query or the request's headers.
class HttpTransportError : public std::runtime_error {
public:
    explicit HttpTransportError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Where a streamed body goes, piece by piece as it arrives.
struct HttpBodySink {
    // Called once, when the head of a 200 answer is in; false ends the transfer.
    std::function<bool()> open;
    // Each piece of the body; false ends the transfer.
    std::function<bool(QByteArrayView piece)> write;
    // Bytes received so far and the whole size, -1 while the size is unknown.
    std::function<void(qint64 received, qint64 total)> progress;
};

class HttpClient {
public:
    // Throws HttpTransportError when no HTTP status was received.
    static QCoro::Task<HttpAnswer> send(HttpCall call);

    // Sends the call and streams the body of a 200 answer into the sink; the body of any other
    // status is dropped. Gives the status. Throws HttpTransportError as send() does, and when the
    // transfer breaks off; a sink that refused ends it quietly (it knows why).
    static QCoro::Task<int> stream(HttpCall call, HttpBodySink sink);

    // The description of a head that did not arrive within the limit.
    static QString headTimeoutText(std::chrono::milliseconds limit);

private:
    static QNetworkAccessManager& manager();
};

// Removes the query part of every URL in a text (a token may travel there).
QString stripUrlQueries(const QString& text);

} // namespace velmora
