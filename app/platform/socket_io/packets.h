#pragma once
// Engine.IO 4 and Socket.IO 5 packet forms: pure functions over bytes, so the wire rules can be
// tested without a connection.

#include "platform/json/json.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <any>
#include <optional>

namespace velmora::sio {

enum class EngineType : char {
    Open = '0',
    Close = '1',
    Ping = '2',
    Pong = '3',
    Message = '4',
    Upgrade = '5',
    Noop = '6',
};

struct EnginePacket {
    EngineType type = EngineType::Noop;
    QByteArray data; // text after the type digit, or the raw bytes of a binary message
    bool binary = false;
};

// One text packet ("4hello"); none for an empty text or an unknown type. The data is the text
// itself with its type digit dropped, so a text handed over (moved) is not copied.
std::optional<EnginePacket> parseEnginePacket(QByteArray text);

// The long-polling body: packets separated by the record separator 0x1E; "b" + Base64 is binary.
// Malformed records are skipped.
QList<EnginePacket> parsePollingPayload(const QByteArray& body);
QByteArray encodePollingPayload(const QList<QByteArray>& textPackets);

// Gathers a long-polling body as it arrives and drops every record longer than the limit on the
// way: such a record never costs more memory than the limit.
class PollingBodyReader {
public:
    explicit PollingBodyReader(qint64 maxRecordBytes) : m_maxRecordBytes(maxRecordBytes) {}

    void append(QByteArrayView bytes);
    // The packets of the records kept, in order, once the body is complete; starts afresh.
    QList<EnginePacket> take();
    // Records dropped since the last take().
    int dropped() const { return m_dropped; }

private:
    qint64 m_maxRecordBytes;
    QByteArray m_kept;        // the records kept, each followed by its separator
    qint64 m_recordBytes = 0; // of the record being read
    bool m_skipping = false;  // the record being read is over the limit
    int m_dropped = 0;
};

struct OpenInfo {
    QString sid;
    int pingInterval = 25000;
    int pingTimeout = 20000;
};
// The data of an open packet; none when it is not an object with a text "sid", and then problem
// (when given) says what is wrong with it.
std::optional<OpenInfo> parseOpenInfo(const QByteArray& data, QString* problem = nullptr);

enum class SioType {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6,
};

struct SioPacket {
    SioType type = SioType::Event;
    QByteArray nsp = QByteArrayLiteral("/");
    int attachments = 0;
    std::optional<qint64> ackId;
    Json data; // null when the packet carries none
    // An event's payload as its listener made it ready where the packet was read (taken out of
    // data then); empty otherwise.
    std::any prepared;
};

// The Socket.IO packet inside an Engine.IO message; none when it is malformed.
std::optional<SioPacket> parseSioPacket(const QByteArray& text);

// "0" or "0/admin," and the like (the Socket.IO part of a message), for namespace connect and
// disconnect.
QByteArray encodeSioControl(SioType type, const QByteArray& nsp);

} // namespace velmora::sio
