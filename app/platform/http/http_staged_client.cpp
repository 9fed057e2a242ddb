/*
 * Runs HTTP exchanges over connections that the client keeps for reuse. An exchange goes through
 * start(), hop(), writeRequest(), onHead() and onComplete(); a redirect rewrites the stored
 * request and goes back to hop(), so one exchange may use several connections in turn. The client
 * lends an idle connection of the same origin or makes a new one, and release() keeps or closes it
 * afterwards. Whoever gives a connection up disconnects from it first, so that its signals reach
 * its next user alone. m_done is set before the last signal goes out, so nothing a receiver does
 * there can end the exchange twice.
 */
#include "platform/http/http_staged_client.h"

namespace velmora {

namespace {

// 300 and 304 are not followed: they reach the receiver as final answers, as does a status listed
// here that comes without a Location.
bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whole seconds are told in seconds, the rest in milliseconds: 30000 gives 30 с, 1500 gives 1500
// мс.
QString durationText(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? QStringLiteral("%1 с").arg(ms / 1000) : QStringLiteral("%1 мс").arg(ms);
}

} // namespace

HttpExchange::HttpExchange(HttpStagedClient* client, HttpClientRequest request,
                           QList<QByteArray> credentialHeaders)
    : QObject(client), m_client(client), m_request(std::move(request)),
      m_credentialHeaders(std::move(credentialHeaders)) {
    m_credentialHeaders += {"Authorization", "Proxy-Authorization", "Cookie"};
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &HttpExchange::onDeadline);
}

void HttpExchange::start() {
    // A call while a connection is held, or after the exchange has ended, does nothing.
    if (m_done || m_connection) {
        return;
    }
    // Checked before the timer starts or a connection is taken. failed() may thus be emitted
    // inside start(), so a receiver has to be connected before the call.
    if (const auto problem = checkHttpRequest(m_request)) {
        fail(HttpClientError::Kind::Request, *problem);
        return;
    }
    // Started here and not in hop(), so that all redirects share one limit.
    if (m_client && m_client->options().exchangeTimeout) {
        m_deadline.start(*m_client->options().exchangeTimeout);
    }
    hop();
}

void HttpExchange::hop() {
    if (!m_client) {
        return;
    }
    // A lent connection is already open, so the request is written at once; a new one gets there
    // through the opened signal that attach() connects.
    if (HttpClientConnection* idle = m_client->takeIdle(m_request.url)) {
        attach(idle);
        writeRequest();
        return;
    }
    attach(m_client->newConnection(m_request.url));
    m_connection->open();
}

void HttpExchange::attach(HttpClientConnection* c) {
    m_connection = c;
    connect(c, &HttpClientConnection::resolving, this, &HttpExchange::resolving);
    connect(c, &HttpClientConnection::connecting, this, &HttpExchange::connecting);
    connect(c, &HttpClientConnection::handshake, this, &HttpExchange::handshake);
    connect(c, &HttpClientConnection::opened, this, &HttpExchange::writeRequest);
    connect(c, &HttpClientConnection::headReceived, this, &HttpExchange::onHead);
    connect(c, &HttpClientConnection::bodyReceived, this, [this](QByteArrayView bytes) {
        if (!m_following) {
            emit bodyReceived(bytes);
        }
    });
    connect(c, &HttpClientConnection::responseComplete, this, &HttpExchange::onComplete);
    connect(c, &HttpClientConnection::failed, this,
            [this](const HttpClientError& error) { fail(error.kind, error.message); });
}

void HttpExchange::writeRequest() {
    emit requestWriting(m_redirects);
    // A receiver of requestWriting() may have called abort() or destroyed the client, so the state
    // is tested again before the connection is used.
    if (m_done || !m_connection || !m_client) {
        return;
    }
    m_connection->send(serializeHttpRequest(m_request, m_client->options().userAgent),
                       m_request.method == "HEAD");
}

void HttpExchange::onHead(const HttpResponseHead& head) {
    if (isRedirectStatus(head.status) && head.has("location")) {
        // With a limit of 5, five redirects are followed and the sixth fails; a limit of 0 refuses
        // the first.
        if (m_redirects >= m_client->options().maxRedirects) {
            fail(HttpClientError::Kind::Protocol, QStringLiteral("Слишком много перенаправлений (больше %1)")
                                                      .arg(m_client->options().maxRedirects));
            return;
        }
        // On success m_request already describes the next request, but the hop waits for
        // onComplete(), since this connection still has the redirect's body to read.
        if (const auto problem = prepareRedirect(head)) {
            fail(HttpClientError::Kind::Protocol, *problem);
            return;
        }
        m_following = true; // its body is read to the end and dropped, so the connection can serve again
        return;
    }
    m_headSeen = true;
    emit headReceived(head);
}

void HttpExchange::onDeadline() {
    const std::chrono::milliseconds limit =
        m_client ? m_client->options().exchangeTimeout.value_or(std::chrono::milliseconds(0))
                 : std::chrono::milliseconds(0);
    // A silent server, a trickling body and an endless one all end here.
    fail(HttpClientError::Kind::Socket, (m_headSeen ? QStringLiteral("Ответ сервера не получен целиком за ")
                                                    : QStringLiteral("Сервер не ответил за ")) +
                                            durationText(limit));
}

// Turns m_request into the request the redirect asks for and counts it, or returns the reason it
// cannot be followed; in that case nothing has been changed.
std::optional<QString> HttpExchange::prepareRedirect(const HttpResponseHead& head) {
    QByteArray location;
    for (const auto& [name, value] : head.headers) {
        // The first Location wins. The comparison is exact, so it needs header names in lower
        // case.
        if (name == "location") {
            location = value;
            break;
        }
    }
    auto next = m_request.url.resolved(location);
    if (const auto* problem = std::get_if<QString>(&next)) {
        return QStringLiteral("Перенаправление по адресу, который нельзя открыть: ") + *problem;
    }
    const HttpUrl url = std::get<HttpUrl>(std::move(next));
    // As browsers do: 303 turns everything but HEAD into GET, 301 and 302 turn POST into GET.
    const bool toGet = (head.status == 303 && m_request.method != "HEAD") ||
                       ((head.status == 301 || head.status == 302) && m_request.method == "POST");
    // POST answered by 302 becomes GET without a body, while PUT answered by 302, or POST by 307,
    // goes out again with method and body unchanged. The headers that describe the body leave with
    // it.
    if (toGet) {
        m_request.method = "GET";
        m_request.body.clear();
        for (const char* name :
             {"Content-Type", "Content-Encoding", "Content-Language", "Content-Location"}) {
            removeHttpHeader(m_request.headers, name);
        }
    }
    // Compared before m_request.url is replaced below. What is removed stays removed: a later
    // redirect back to the first origin does not bring the credentials back. A Host header set by
    // the caller named the old origin, so it goes too.
    if (!url.sameOrigin(m_request.url)) {
        for (const QByteArray& name : std::as_const(m_credentialHeaders)) {
            removeHttpHeader(m_request.headers, name);
        }
        removeHttpHeader(m_request.headers, "Host");
    }
    m_request.url = url;
    ++m_redirects;
    return std::nullopt;
}

void HttpExchange::onComplete(bool keepAlive) {
    // The connection goes back first, so that hop() can be lent the same one when the redirect
    // stays on its origin.
    releaseConnection(keepAlive);
    if (m_following) {
        // Cleared before the next hop, or the final answer's body would be dropped as well.
        m_following = false;
        hop();
        return;
    }
    m_done = true;
    m_deadline.stop();
    emit finished();
}

void HttpExchange::releaseConnection(bool keepAlive) {
    HttpClientConnection* c = m_connection;
    m_connection = nullptr;
    if (!c) {
        return;
    }
    // Has to come before release(), where the client connects its own handler. Without a client
    // nobody could reuse the connection, so it is closed.
    c->disconnect(this);
    if (m_client) {
        m_client->release(c, keepAlive);
    } else {
        c->close();
        c->deleteLater();
    }
}

void HttpExchange::fail(HttpClientError::Kind kind, const QString& message) {
    if (m_done) {
        return;
    }
    // Ends the exchange before the signal, so a receiver finds it finished and a second failure is
    // ignored.
    abort();
    emit failed(HttpClientError{kind, message});
}

void HttpExchange::abort() {
    m_done = true;
    m_deadline.stop();
    if (m_connection) {
        m_connection->disconnect(this);
        m_connection->close();
        // Deleted later, because this may run inside one of the connection's own signals.
        m_connection->deleteLater();
        m_connection = nullptr;
    }
}

HttpStagedClient::HttpStagedClient(HttpClientOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
    if (!m_options.resolve) {
        m_options.resolve = systemHttpResolver();
    }
}

HttpStagedClient::~HttpStagedClient() {
    close();
}

HttpExchange* HttpStagedClient::request(HttpClientRequest request, QList<QByteArray> credentialHeaders) {
    return new HttpExchange(this, std::move(request), std::move(credentialHeaders));
}

void HttpStagedClient::close() {
    for (HttpExchange* exchange : findChildren<HttpExchange*>(Qt::FindDirectChildrenOnly)) {
        exchange->abort();
    }
    for (HttpClientConnection* c : std::as_const(m_idle)) {
        // Disconnected first, so that the lost handler cannot take entries out of m_idle while the
        // loop runs over it.
        c->disconnect(this);
        c->close();
        c->deleteLater();
    }
    m_idle.clear();
}

HttpClientConnection* HttpStagedClient::takeIdle(const HttpUrl& url) {
    for (qsizetype i = 0; i < m_idle.size(); ++i) {
        HttpClientConnection* c = m_idle[i];
        if (c->origin().sameOrigin(url) && c->isIdle()) {
            m_idle.removeAt(i);
            // Drops the lost handler set by release(), which would otherwise delete the connection
            // while an exchange uses it.
            c->disconnect(this);
            return c;
        }
    }
    return nullptr;
}

HttpClientConnection* HttpStagedClient::newConnection(const HttpUrl& url) {
    return new HttpClientConnection(
        url,
        HttpConnectOptions{m_options.connectTimeout, m_options.idleTimeout, m_options.resolve, m_options.tls},
        this);
}

void HttpStagedClient::release(HttpClientConnection* c, bool keepAlive) {
    // Both must hold for reuse: the answer allowed it, and the connection itself reports that it
    // is idle.
    if (!keepAlive || !c->isIdle()) {
        c->close();
        c->deleteLater();
        return;
    }
    m_idle.append(c);
    connect(c, &HttpClientConnection::lost, this, [this, c] {
        m_idle.removeOne(c);
        c->deleteLater();
    });
}

} // namespace velmora
