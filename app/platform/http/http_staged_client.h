#pragma once
// The HTTP/1.1 client of the request runner. Unlike QNetworkAccessManager it reports every stage
// of an exchange as it begins (lookup, each connection attempt, TLS handshake, sending) and sends
// the request-target exactly as built. Redirects are followed by the client itself; a redirect to
// another origin (scheme, host or port) carries no credentials. A connection that an answer left
// open serves the next request to its origin until it has been idle for the idle time-out.

#include "platform/http/http_client_connection.h"
#include "platform/http/http_request_writer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

namespace velmora {

struct HttpClientOptions {
    std::chrono::milliseconds connectTimeout{20000};
    std::chrono::milliseconds idleTimeout{5000};
    // The whole exchange, from start() to the end of the final answer, redirects included; none:
    // no limit once connected.
    std::optional<std::chrono::milliseconds> exchangeTimeout;
    int maxRedirects = 5;
    HttpResolver resolve; // empty: the system's
    // Asked for when an https connection opens; empty: the process's default.
    std::function<QSslConfiguration()> tls;
    QByteArray userAgent = "Velmora";
};

class HttpStagedClient;

// One request and the redirects it leads to. Signals come on the client's thread, in order; none
// comes after finished(), failed() or abort().
class HttpExchange : public QObject {
    Q_OBJECT

public:
    void start();
    // Cuts the exchange's connection; no signal follows.
    void abort();
    int redirects() const { return m_redirects; }
    const HttpUrl& url() const { return m_request.url; }

signals:
    void resolving(const QString& host);
    void connecting(const QHostAddress& address, quint16 port);
    void handshake(const QString& host);
    // The connection stands and the request goes out next; redirects counts those followed.
    void requestWriting(int redirects);
    // The final answer's head (after interim answers and redirects).
    void headReceived(const HttpResponseHead& head);
    // The bytes live only as long as the signal: a receiver copies what it keeps.
    void bodyReceived(QByteArrayView bytes);
    void finished();
    void failed(const HttpClientError& error);

private:
    friend class HttpStagedClient;
    HttpExchange(HttpStagedClient* client, HttpClientRequest request, QList<QByteArray> credentialHeaders);

    void hop();
    void attach(HttpClientConnection* connection);
    void writeRequest();
    void onHead(const HttpResponseHead& head);
    void onComplete(bool keepAlive);
    void fail(HttpClientError::Kind kind, const QString& message);
    void releaseConnection(bool keepAlive);
    std::optional<QString> prepareRedirect(const HttpResponseHead& head);
    void onDeadline();

    QPointer<HttpStagedClient> m_client;
    HttpClientRequest m_request;
    QList<QByteArray> m_credentialHeaders;
    QPointer<HttpClientConnection> m_connection;
    QTimer m_deadline;
    int m_redirects = 0;
    bool m_following = false; // the answer being read is a redirect
    bool m_headSeen = false;  // the final answer's head
    bool m_done = false;
};

class HttpStagedClient : public QObject {
    Q_OBJECT

public:
    explicit HttpStagedClient(HttpClientOptions options, QObject* parent = nullptr);
    // Drops every connection: a forced close.
    ~HttpStagedClient() override;

    // A new exchange, owned by the client; call start() once its signals are connected.
    // credentialHeaders are headers beside Authorization, Proxy-Authorization and Cookie that must
    // not follow a redirect to another origin.
    HttpExchange* request(HttpClientRequest request, QList<QByteArray> credentialHeaders = {});
    // Aborts every exchange and drops every connection.
    void close();

    const HttpClientOptions& options() const { return m_options; }
    qsizetype idleConnections() const { return m_idle.size(); }

private:
    friend class HttpExchange;
    HttpClientConnection* takeIdle(const HttpUrl& url);
    HttpClientConnection* newConnection(const HttpUrl& url);
    void release(HttpClientConnection* connection, bool keepAlive);

    HttpClientOptions m_options;
    QList<HttpClientConnection*> m_idle;
};

} // namespace velmora
