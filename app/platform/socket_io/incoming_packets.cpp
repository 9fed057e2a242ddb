/*
 * Turns text messages into Socket.IO packets and hands them on in arrival order, the large ones
 * parsed on a pool thread. A small message that finds the queue empty is parsed and delivered at
 * once; anything else becomes an entry that a single running drain() takes from the front,
 * awaiting its read if it has one. The worker gets its own parser and bytes, so the queue and its
 * flags stay with the owner's thread.
 */
#include "platform/socket_io/incoming_packets.h"

#include "platform/async/background.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>

#include <utility>

namespace velmora::sio {

namespace {

// One thread for every connection: large messages are rare, and one read at a time keeps what
// they hold to one parsed message beside the UI's.
QThreadPool& readerPool() {
    // Never deleted, so no destructor waits at program exit for a read still running.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

} // namespace

IncomingPackets::IncomingPackets(Deliver deliver, Parse parse, qsizetype readAsideFrom)
    : m_deliver(std::move(deliver)), m_parse(std::move(parse)), m_readAsideFrom(readAsideFrom) {}

IncomingPackets::~IncomingPackets() = default;

void IncomingPackets::text(QByteArray message) {
    if (message.size() >= m_readAsideFrom) {
        Entry entry;
        entry.reading = async::runOn<std::shared_ptr<SioPacket>>(
            readerPool(), [parse = m_parse, message = std::move(message)]() -> std::shared_ptr<SioPacket> {
                std::optional<SioPacket> packet = parse(message);
                return packet ? std::make_shared<SioPacket>(std::move(*packet)) : nullptr;
            });
        push(std::move(entry));
        return;
    }
    if (m_waiting.empty()) {
        m_deliver({m_parse(message), false});
        return;
    }
    push({std::nullopt, {m_parse(message), false}});
}

void IncomingPackets::binary() {
    if (m_waiting.empty()) {
        m_deliver({std::nullopt, true});
        return;
    }
    push({std::nullopt, {std::nullopt, true}});
}

void IncomingPackets::clear() {
    // Tells a drain() suspended in a read that the entry it waits for is gone, even if new ones
    // have been queued since.
    ++m_generation;
    m_waiting.clear();
}

void IncomingPackets::push(Entry entry) {
    m_waiting.push_back(std::move(entry));
    if (!m_draining) {
        async::detach(drain());
    }
}

QCoro::Task<> IncomingPackets::drain() {
    const auto alive = m_life.token();
    m_draining = true;
    while (!m_waiting.empty()) {
        if (m_waiting.front().reading) {
            QFuture<std::shared_ptr<SioPacket>> reading = std::move(*m_waiting.front().reading);
            // The entry itself stays at the front during the read: the queue is then not empty,
            // and small messages arriving meanwhile line up behind it.
            m_waiting.front().reading.reset();
            const quint64 generation = m_generation;
            std::shared_ptr<SioPacket> read;
            try {
                read = co_await reading;
            } catch (...) {
                // A read that failed (out of memory) drops its message as a malformed one would.
            }
            reading = {};
            if (!alive) {
                co_return;
            }
            if (generation != m_generation) {
                continue; // dropped meanwhile
            }
            if (read) {
                m_waiting.front().item.packet = std::move(*read);
            }
        }
        IncomingPacket item = std::move(m_waiting.front().item);
        // Removed before delivery, because the callback may clear or destroy the queue.
        m_waiting.pop_front();
        m_deliver(std::move(item));
        if (!alive) {
            co_return;
        }
    }
    m_draining = false;
}

} // namespace velmora::sio
