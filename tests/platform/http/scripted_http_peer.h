#pragma once
// A loopback HTTP peer for client tests: it records every request exactly as it arrived and
// answers with raw bytes from a script (pieces with pauses between them, a streamed body, then a
// close), on the test's event loop.

#include "platform/http/http_request_parser.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

namespace velmora::test {

struct PeerScript {
    static constexpr int kHeld = -1;
    struct Piece {
        QByteArray bytes;
        int pauseMs = 0; // before the piece; kHeld: until release()
    };
    QList<Piece> pieces;
    bool close = true; // close at the end; else wait for the next request
    // After the pieces, this many body bytes ("a") in blocks, as fast as the client takes them;
    // -1: without end, until the client goes away.
    qint64 stream = 0;

    static PeerScript answer(QByteArray bytes, bool close = true) {
        return {{{std::move(bytes), 0}}, close, 0};
    }
};

class ScriptedHttpPeer : public QObject {
public:
    using Responder = std::function<PeerScript(const HttpRequest& request, int index)>;

    explicit ScriptedHttpPeer(Responder responder, const QHostAddress& address = QHostAddress::LocalHost)
        : m_responder(std::move(responder)) {
        m_server.listen(address, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                ++connections;
                serve(s);
            }
        });
    }
    // The same answer to every request.
    explicit ScriptedHttpPeer(PeerScript script, const QHostAddress& address = QHostAddress::LocalHost)
        : ScriptedHttpPeer([script](const HttpRequest&, int) { return script; }, address) {}

    quint16 port() const { return m_server.serverPort(); }
    QString base(const QString& host = QStringLiteral("127.0.0.1")) const {
        return QStringLiteral("http://%1:%2").arg(host).arg(port());
    }
    // Stops accepting: later connections are refused.
    void stopListening() { m_server.close(); }
    // Sends the pieces held back until now (PeerScript::kHeld).
    void release() {
        for (const auto& next : std::exchange(m_held, {})) {
            next();
        }
    }
    bool holds() const { return !m_held.empty(); }

    QList<QByteArray> rawRequests; // each request exactly as it arrived
    QList<HttpRequest> requests;
    int connections = 0;
    int closedByClient = 0; // endless answers that the client cut
    qint64 streamed = 0;

private:
    struct Connection {
        HttpRequestParser parser{HttpRequestLimits{64 * 1024 * 1024, 1 << 20, 1 << 20, 1000}};
        QByteArray input;
        QByteArray raw;
        bool answering = false;
        bool endless = false;
    };

    void serve(QTcpSocket* socket) {
        socket->setParent(this);
        auto conn = std::make_shared<Connection>();
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, conn] { read(socket, conn); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket, conn] {
            if (conn->endless) {
                ++closedByClient;
            }
            socket->deleteLater();
        });
    }

    void read(QTcpSocket* socket, const std::shared_ptr<Connection>& conn) {
        conn->input += socket->readAll();
        while (!conn->answering && !conn->input.isEmpty()) {
            const qsizetype used = conn->parser.feed(conn->input.constData(), conn->input.size());
            conn->raw += conn->input.left(used);
            conn->input.remove(0, used);
            const auto status = conn->parser.status();
            if (status == HttpRequestParser::Status::HeadComplete) {
                conn->parser.resume();
            } else if (status == HttpRequestParser::Status::MessageComplete) {
                rawRequests.append(std::exchange(conn->raw, QByteArray()));
                requests.append(conn->parser.takeRequest());
                conn->answering = true;
                play(socket, conn, m_responder(requests.last(), static_cast<int>(requests.size() - 1)), 0);
            } else if (used == 0) {
                break;
            }
        }
    }

    void play(QTcpSocket* socket, std::shared_ptr<Connection> conn, PeerScript script, qsizetype index) {
        QPointer<QTcpSocket> alive(socket);
        if (index < script.pieces.size()) {
            const int pause = script.pieces[index].pauseMs;
            const auto next = [this, alive, conn, script, index] {
                if (!alive || alive->state() != QAbstractSocket::ConnectedState) {
                    return;
                }
                alive->write(script.pieces[index].bytes);
                play(alive, conn, script, index + 1);
            };
            if (pause == PeerScript::kHeld) {
                m_held.push_back(next);
            } else if (pause > 0) {
                QTimer::singleShot(pause, this, next);
            } else {
                next();
            }
            return;
        }
        if (script.stream != 0) {
            conn->endless = script.stream < 0;
            auto left = std::make_shared<qint64>(script.stream);
            const auto more = [this, alive, left, close = script.close] {
                if (!alive || alive->bytesToWrite() >= 256 * 1024) {
                    return;
                }
                const qint64 size = *left < 0 ? 64 * 1024 : std::min<qint64>(*left, 64 * 1024);
                if (size == 0) {
                    if (close) {
                        alive->disconnectFromHost();
                    }
                    return;
                }
                alive->write(QByteArray(size, 'a'));
                streamed += size;
                if (*left > 0) {
                    *left -= size;
                }
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, this, more);
            more();
            return;
        }
        if (script.close) {
            socket->disconnectFromHost(); // after what is still to be written
            return;
        }
        conn->answering = false;
        read(socket, conn);
    }

    Responder m_responder;
    std::vector<std::function<void()>> m_held;
    QTcpServer m_server;
};

} // namespace velmora::test
