#pragma once
// The Socket.IO packets of one connection, read from their Engine.IO messages and handed on in
// the order the messages came. A large message is read on a thread of its own, so the UI thread
// never waits on its JSON; the messages after it wait their turn.

#include "platform/async/async.h"
#include "platform/socket_io/packets.h"

#include <QCoro/QCoroTask>
#include <QFuture>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::sio {

// A text message this long or longer is read off the UI thread.
inline constexpr qsizetype kReadAsideBytes = 256 * 1024;

struct IncomingPacket {
    std::optional<SioPacket> packet; // none for a malformed text message
    bool binary = false;             // a binary message (an attachment): nothing to read
};

class IncomingPackets {
public:
    using Parse = std::function<std::optional<SioPacket>(const QByteArray&)>;
    using Deliver = std::function<void(IncomingPacket&&)>;

    // deliver is called on this thread, in order; it may clear() or destroy the queue.
    explicit IncomingPackets(Deliver deliver, Parse parse = parseSioPacket,
                             qsizetype readAsideFrom = kReadAsideBytes);
    ~IncomingPackets();
    IncomingPackets(const IncomingPackets&) = delete;
    IncomingPackets& operator=(const IncomingPackets&) = delete;

    void text(QByteArray message);
    void binary();
    // Drops what waits; a read under way ends on its own and is forgotten.
    void clear();
    // Messages taken but not yet handed on.
    size_t waiting() const { return m_waiting.size(); }

private:
    struct Entry {
        // A read under way; none for a packet at hand. A null result is a malformed message.
        std::optional<QFuture<std::shared_ptr<SioPacket>>> reading;
        IncomingPacket item;
    };
    void push(Entry entry);
    QCoro::Task<> drain();

    Deliver m_deliver;
    Parse m_parse;
    qsizetype m_readAsideFrom;
    std::deque<Entry> m_waiting;
    bool m_draining = false;
    quint64 m_generation = 0;
    async::LifeGuard m_life;
};

} // namespace velmora::sio
