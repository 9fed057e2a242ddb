/*
 * Checks that a queue of incoming messages reads large ones on another thread and still hands
 * everything on in order of arrival. Rig supplies both callbacks: the reader, which holds the
 * first large read until release(), and the receiver, which notes what came out. Each test queues
 * messages while that read is held, looks at what was seen, then releases it and lets the event
 * loop deliver the rest.
 */
#include "platform/socket_io/incoming_packets.h"

#include "support/event_loop.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace velmora::sio;
using velmora::test::processPendingEvents;
using velmora::test::waitUntil;

namespace {

// event() adds 9 bytes around its text, so "first" makes a 14-byte message, below this size, and
// kLarge one of 109, above it.
constexpr qsizetype kAside = 64;

// The text goes in unescaped, so it must hold no quotes or backslashes.
QByteArray event(const std::string& text) {
    return QByteArray::fromStdString("2[\"e\",\"" + text + "\"]");
}

// A queue whose large reads wait until the test lets the first of them go, and which notes the
// thread every read ran on.
struct Rig {
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    std::atomic<bool> firstHeld{true};
    std::atomic<int> largeReads{0};
    std::atomic<QThread*> largeReadOn{nullptr};
    std::vector<std::string> seen;
    // Declared after the members its callbacks use, so it is destroyed before them.
    std::unique_ptr<IncomingPackets> queue = std::make_unique<IncomingPackets>(
        [this](IncomingPacket&& in) {
            if (in.binary) {
                seen.push_back("binary");
            } else if (!in.packet) {
                seen.push_back("malformed");
            } else {
                seen.push_back(in.packet->data[1].get<std::string>());
            }
        },
        [this](const QByteArray& message) {
            if (message.size() >= kAside) {
                largeReadOn = QThread::currentThread();
                // Only the first large read sees true and waits; later ones pass straight through.
                if (firstHeld.exchange(false)) {
                    released.wait();
                }
                // Counted after the wait but before parsing, so a test that sees the count must
                // still let pending events run.
                ++largeReads;
            }
            return parseSioPacket(message);
        },
        kAside);

    bool let = false;

    ~Rig() { release(); }
    void release() {
        // A promise can be set only once, and the destructor calls this again after a test has
        // done so.
        if (!std::exchange(let, true)) {
            letGo.set_value();
        }
    }
};

const std::string kLarge(100, 'L');

TEST(IncomingPackets, ALargeMessageIsReadOffThisThreadAndTheOnesAfterItWaitForIt) {
    Rig rig;
    rig.queue->text(event("first"));
    // Nothing waits: a small message is handed on at once.
    EXPECT_EQ(rig.seen, std::vector<std::string>{"first"});

    rig.queue->text(event(kLarge));
    rig.queue->text(event("after"));
    rig.queue->binary();
    // Padded past kAside so that the broken message takes the large route too, and must still come
    // out in its place.
    rig.queue->text("2[\"e\", broken " + QByteArray(kAside, ' ') + "]");
    rig.queue->text(event("last"));
    processPendingEvents();
    // The large read is held: this thread goes on turning, and nothing overtakes it.
    EXPECT_EQ(rig.seen, std::vector<std::string>{"first"});
    // The held message counts as waiting, along with the four behind it.
    EXPECT_EQ(rig.queue->waiting(), 5U);

    rig.release();
    ASSERT_TRUE(waitUntil([&] { return rig.seen.size() == 6; }));
    EXPECT_EQ(rig.seen, (std::vector<std::string>{"first", kLarge, "after", "binary", "malformed", "last"}));
    EXPECT_NE(rig.largeReadOn.load(), nullptr);
    EXPECT_NE(rig.largeReadOn.load(), QThread::currentThread());
    EXPECT_EQ(rig.queue->waiting(), 0U);
}

TEST(IncomingPackets, ClearedOrGoneWhileAReadIsUnderWayNothingOfItIsHandedOn) {
    Rig cleared;
    cleared.queue->text(event(kLarge));
    cleared.queue->text(event("dropped"));
    cleared.queue->clear();
    cleared.queue->text(event("new session"));
    // The new session's message waits for nothing of the old one.
    EXPECT_EQ(cleared.seen, std::vector<std::string>{"new session"});
    cleared.release();
    ASSERT_TRUE(waitUntil([&] { return cleared.largeReads == 1; }));
    processPendingEvents();
    EXPECT_EQ(cleared.seen, std::vector<std::string>{"new session"});

    Rig gone;
    gone.queue->text(event(kLarge));
    // Destroying the queue must not wait for the held read: it is released only on the next line,
    // so waiting would hang here.
    gone.queue.reset();
    gone.release();
    ASSERT_TRUE(waitUntil([&] { return gone.largeReads == 1; }));
    processPendingEvents();
    EXPECT_TRUE(gone.seen.empty());
}

} // namespace
