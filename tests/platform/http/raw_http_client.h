/*
 * Sends raw request bytes over a loopback TCP connection and cuts the incoming stream into parsed
 * answers. Reading polls under waitUntil: each round moves the socket's bytes into one buffer,
 * then tries to cut a complete answer off its front. Bytes beyond that answer stay buffered, so
 * several answers arriving together come out one per read, in order.
 */
#pragma once
// A raw HTTP client for wire tests: it writes exactly the bytes it is given and reads answers
// byte for byte, on the test's event loop.

#include "support/event_loop.h"

#include <QByteArray>
#include <QList>
#include <QTcpSocket>

#include <chrono>
#include <optional>
#include <utility>

namespace velmora::test {

struct RawResponse {
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray head; // status line and headers as received

    // The first header of that name wins, in any letter case; nullopt tells a missing header from
    // an empty one.
    std::optional<QByteArray> header(const QByteArray& name) const {
        for (const auto& [k, v] : headers) {
            if (k.compare(name, Qt::CaseInsensitive) == 0) {
                return v;
            }
        }
        return std::nullopt;
    }
};

class RawHttpClient {
public:
    explicit RawHttpClient(quint16 port) {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // Connecting is asynchronous, so wait until it succeeds or fails; check connected()
        // afterwards.
        waitUntil([this] {
            const auto state = m_socket.state();
            return state == QAbstractSocket::ConnectedState || state == QAbstractSocket::UnconnectedState;
        });
    }

    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes) {
        m_socket.write(bytes);
        m_socket.flush();
    }
    QTcpSocket& socket() { return m_socket; }

    // The next answer; bodyless for HEAD requests and 1xx, 204 and 304.
    std::optional<RawResponse> read(bool headRequest = false,
                                    std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
        std::optional<RawResponse> out;
        waitUntil(
            [&] {
                pull();
                out = take(headRequest);
                // A closed socket with nothing left to read ends the wait early, and an incomplete
                // answer then gives nullopt.
                return out.has_value() ||
                       (m_socket.state() != QAbstractSocket::ConnectedState && !m_socket.bytesAvailable());
            },
            deadline);
        return out;
    }

    // True when the server closed the connection within the deadline.
    bool waitClosed(std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
        return waitUntil(
            [&] {
                pull();
                return m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            deadline);
    }

    // Received bytes that no read has taken yet.
    QByteArray& buffered() { return m_buffer; }

private:
    void pull() { m_buffer += m_socket.readAll(); }

    std::optional<RawResponse> take(bool headRequest) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return std::nullopt;
        }
        RawResponse r;
        r.head = m_buffer.left(end);
        // Splitting at '\n' leaves a '\r' on the lines, which trimmed() drops from the headers
        // below.
        const QList<QByteArray> lines = r.head.split('\n');
        const QList<QByteArray> statusLine = lines[0].split(' ');
        r.status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        qsizetype length = 0;
        // A HEAD answer may announce a length without sending a body, so waiting for one would run
        // to the deadline.
        const bool bodyless = headRequest || r.status < 200 || r.status == 204 || r.status == 304;
        if (!bodyless) {
            length = r.header("content-length").value_or("0").toLongLong();
        }
        // Nothing is removed until all has arrived: with end 40 and length 5, that takes 49 bytes.
        if (m_buffer.size() < end + 4 + length) {
            return std::nullopt;
        }
        r.body = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);
        return r;
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
};

} // namespace velmora::test
