#pragma once
// One Engine.IO transport: carries text packets (and binary messages) both ways. Its owner opens
// it once, and it reports each received packet synchronously in arrival order.

#include "platform/socket_io/packets.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

namespace velmora::sio {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The largest incoming message (one packet) we take: a larger one is dropped, so that one hostile
// or broken message cannot take the client's memory.
inline constexpr qint64 kMaxIncomingMessageBytes = 16 * 1024 * 1024;

class Transport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // url carries EIO, transport and the caller's query; headers go on every request.
    virtual void open(const QUrl& url, const HeaderList& headers) = 0;
    // Sends encoded Engine.IO text packets ("3", "40", ...), in order.
    virtual void send(const QList<QByteArray>& packets) = 0;
    // Ends the transport without reporting anything more. The transport leaves its parent, tells
    // the peer goodbye and deletes itself once that is done (or after a few seconds).
    virtual void close() = 0;
    virtual const char* name() const = 0;

signals:
    void packetReceived(const velmora::sio::EnginePacket& packet);
    // Messages over kMaxIncomingMessageBytes were dropped (long-polling goes on; the web socket
    // cannot skip a message and fails after this).
    void messagesDropped(int count);
    // The transport is gone (peer close, network failure, refused request). The text holds no
    // address or query: those may carry the token.
    void failed(const QString& reason);
};

// A text for a network failure that leaves out every URL and the given secret values.
QString redactedReason(QString text, const QList<QByteArray>& secrets);

} // namespace velmora::sio
