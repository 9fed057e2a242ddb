#pragma once
// The HTTP server socket: listens on 127.0.0.1 only, accepts up to a connection cap (at the cap a
// new client replaces a connection sending below the floor rate past its grace, the slowest
// first; with none such, and after accept errors such as running out of descriptors, accepting
// pauses, and the newcomer waits in the system's queue) and runs one HttpServerConnection per client, all
// on the caller's event loop. The answers its clients have not read yet are bounded together: a
// connection holding more than its share of the bound is not read until its client catches up.

#include "platform/http/http_server_connection.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <optional>

namespace velmora {

class HttpServer : public QObject {
    Q_OBJECT

public:
    // The clock judges the connections at the cap.
    HttpServer(HttpConnectionOptions options, HttpServerConnection::Handler handler,
               QObject* parent = nullptr, const Clock& clock = Clock::system());
    ~HttpServer() override;

    // Binds 127.0.0.1:port (0 picks a free port). On failure gives the system's error text.
    std::optional<QString> listen(quint16 port);
    quint16 port() const;
    bool isListening() const { return m_server.isListening(); }
    // Stops listening and cuts every open connection.
    void close();
    qsizetype connectionCount() const { return m_connections.size(); }
    // Bytes of answers written and not yet sent, now and at most so far.
    qint64 unsentBytes() const { return m_ledger->total(); }
    qint64 peakUnsentBytes() const { return m_ledger->peak(); }
    // Connections not read because their clients have not read their answers.
    qsizetype heldBackCount() const;

    void setMaxConnections(qsizetype max) { m_options.maxConnections = max; }

private:
    void onNewConnection();
    void updateAccepting();
    // Whether a waiting connection may be cut for a newcomer (HttpConnectionOptions).
    bool isSlow(const HttpServerConnection::Waiting& w, std::chrono::microseconds now) const;
    // Closes the slow connection that has sent the fewest bytes a microsecond; false when none
    // is slow.
    bool evictSlowest();

    HttpConnectionOptions m_options;
    HttpServerConnection::Handler m_handler;
    const Clock* m_clock;
    std::shared_ptr<HttpWriteLedger> m_ledger;
    QTcpServer m_server;
    QSet<HttpServerConnection*> m_connections;
    QTimer m_acceptRetry;
    bool m_acceptBlocked = false;
};

} // namespace velmora
