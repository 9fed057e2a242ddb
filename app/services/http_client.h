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

class HttpClient {
public:
    // Throws HttpTransportError when no HTTP status was received.
    static QCoro::Task<HttpAnswer> send(HttpCall call);

    // The description of a head that did not arrive within the limit.
    static QString headTimeoutText(std::chrono::milliseconds limit);

private:
    static QNetworkAccessManager& manager();
};

// Removes the query part of every URL in a text (a token may travel there).
QString stripUrlQueries(const QString& text);

} // namespace velmora
