#pragma once
// One outgoing connection of the staged HTTP client. Opening it is the connection step, each part
// announced as it begins: the name lookup, a TCP attempt per address in the order the lookup gave
// them, and for https the TLS handshake with the host as server name and as the name the
// certificate must carry. The whole step has one time budget, shared out over the addresses left
// so that an address that swallows packets cannot use it all. It then carries one request at a
// time; a connection left open after an answer closes itself when it has been idle too long.

#include "platform/http/http_response_parser.h"
#include "platform/http/http_url.h"

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QTcpSocket;

namespace velmora {

struct HttpClientError {
    enum class Kind {
        Socket,   // lookup, connection, time-out, or the socket failing later
        Tls,      // the handshake or the certificate
        Protocol, // the answer breaks HTTP, or too many redirects
        Request,  // the request cannot be sent as it stands
    };
    Kind kind = Kind::Socket;
    QString message;
};

// The user's words for a socket or certificate failure; the system's own texts are English.
QString socketErrorText(QAbstractSocket::SocketError error);
QString tlsErrorText(QSslError::SslError error);

// Whether the certificate is for the host by its alternative names (addresses for an address);
// a certificate without any leaves the decision to its common name.
bool certificateNamesHost(const QSslCertificate& certificate, const QString& asciiHost);

// Looks a host up and calls done with its addresses (none when the lookup failed). done is not
// called once context is gone.
using HttpResolver =
    std::function<void(const QString& host, QObject* context, std::function<void(QList<QHostAddress>)> done)>;
HttpResolver systemHttpResolver();

struct HttpConnectOptions {
    std::chrono::milliseconds timeout{20000};
    std::chrono::milliseconds idleTimeout{5000};
    HttpResolver resolve;
    // Asked for by https connections only: a plain one builds no TLS state. Empty: the process's
    // default configuration.
    std::function<QSslConfiguration()> tls;
};

class HttpClientConnection : public QObject {
    Q_OBJECT

public:
    HttpClientConnection(HttpUrl origin, HttpConnectOptions options, QObject* parent);
    ~HttpClientConnection() override;

    const HttpUrl& origin() const { return m_origin; }
    // Runs the connection step; opened() or failed() follows.
    void open();
    // Writes one request; its answer follows through headReceived, bodyReceived and
    // responseComplete, or failed.
    void send(const QByteArray& bytes, bool headRequest);
    // Open and waiting for a request.
    bool isIdle() const;
    // Cuts the connection; no signal follows.
    void close();

    static QString lookupFailedText();

signals:
    void resolving(const QString& host);
    void connecting(const QHostAddress& address, quint16 port);
    void handshake(const QString& host);
    void opened();
    void headReceived(const HttpResponseHead& head);
    // The bytes live only as long as the signal: a receiver copies what it keeps.
    void bodyReceived(QByteArrayView bytes);
    // keepAlive: the connection stays open for another request.
    void responseComplete(bool keepAlive);
    void failed(const HttpClientError& error);
    // An idle connection was closed by the peer or by its idle time.
    void lost();

private:
    enum class State { New, Resolving, Connecting, Handshaking, Idle, Busy, Closed };

    void onResolved(const QList<QHostAddress>& addresses);
    void attempt(qsizetype index);
    void dropSocket();
    void onConnected();
    void onEncrypted();
    void onSocketError();
    void onReadyRead();
    void onPeerClosed();
    void readPlain();
    void readAnswer(const QByteArray& bytes);
    void ready();
    void fail(HttpClientError::Kind kind, const QString& message);
    QString timeoutText() const;
    std::chrono::milliseconds remaining() const;

    HttpUrl m_origin;
    HttpConnectOptions m_options;
    State m_state = State::New;
    QList<QHostAddress> m_addresses;
    qsizetype m_attempt = 0;
    QTcpSocket* m_socket = nullptr; // a QSslSocket for https
    QStringList m_tlsErrors;
    QDeadlineTimer m_deadline; // the whole connection step
    QTimer m_budget;
    QTimer m_attemptTimer;
    QTimer m_idleTimer;
    std::unique_ptr<HttpResponseParser> m_parser;
    QByteArray m_readBuffer; // of a plain connection
    bool m_headReported = false;
};

} // namespace velmora
