// The history tells what changed: new rows at the top, the cut, a pin moved, or a reset.
#include "models/message_history.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

MessagePtr message(const QString& text) {
    Message::Fields f;
    f.msg = Json(text.toStdString());
    return Message::create(std::move(f));
}

struct Recorder : HistoryListener {
    QStringList events;
    void historyInserted(size_t count) override { events << QStringLiteral("in %1").arg(count); }
    void historyRemoved(const std::vector<MessagePtr>& removed) override {
        QStringList texts;
        for (const auto& m : removed) {
            texts << m->displayContent();
        }
        events << QStringLiteral("cut ") + texts.join(u',');
    }
    void historyPinMoved(const MessagePtr& m) override {
        events << QStringLiteral("pin ") + m->displayContent();
    }
    void historyReset() override { events << QStringLiteral("reset"); }
};

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override { history.addListener(&recorder); }
    void TearDown() override { history.removeListener(&recorder); }
    void add(const QString& prefix, int count) {
        for (int i = 0; i < count; ++i) {
            history.addNewest(message(prefix + QString::number(i)));
        }
    }
    MessageHistory history{3, 2};
    Recorder recorder;
};

TEST_F(HistoryTest, ReportsNewRowsAndTheCut) {
    add(QStringLiteral("m"), 4);
    EXPECT_EQ(recorder.events, (QStringList{"in 1", "in 1", "in 1", "in 1", "cut m0"}));
    EXPECT_EQ(history.size(), 3u);
    EXPECT_GT(history.entries().front().seq, history.entries().back().seq);

    // The queue enters at once, newest first, with the cut after it.
    recorder.events.clear();
    history.addPending(message(QStringLiteral("p0")));
    history.addPending(message(QStringLiteral("p1")));
    history.addPending(message(QStringLiteral("p2")));
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(history.commitPending());
    EXPECT_EQ(recorder.events, (QStringList{"in 2", "cut m1,m2"}));
    EXPECT_EQ(history.entries().front().message->displayContent(), QStringLiteral("p2"));
    EXPECT_GT(history.entries()[0].seq, history.entries()[1].seq);
    EXPECT_FALSE(history.commitPending());
}

TEST_F(HistoryTest, TheCutIsReportedOncePerFilling) {
    add(QStringLiteral("a"), 4);
    EXPECT_TRUE(history.truncated());
    EXPECT_TRUE(history.acknowledgeTruncation());
    add(QStringLiteral("b"), 5);
    EXPECT_FALSE(history.truncated());
    // Below the limit again: the next filling reports its cut.
    history.removeIf([](const Message& m) { return m.displayContent() == QStringLiteral("b4"); });
    add(QStringLiteral("c"), 1);
    EXPECT_FALSE(history.truncated());
    add(QStringLiteral("d"), 1);
    EXPECT_TRUE(history.truncated());
    history.acknowledgeTruncation();
    history.clear();
    add(QStringLiteral("e"), 4);
    EXPECT_TRUE(history.truncated());
}

TEST_F(HistoryTest, PinsMoveAndOutliveTheCut) {
    add(QStringLiteral("m"), 3);
    const MessagePtr oldest = history.entries().back().message;
    recorder.events.clear();
    history.togglePin(oldest, 42);
    EXPECT_EQ(oldest->pinnedAt(), 42);
    add(QStringLiteral("n"), 1);
    EXPECT_EQ(recorder.events, (QStringList{"pin m0", "in 1", "cut m1"}));
    EXPECT_EQ(history.entries().back().message, oldest);
    history.clear();
    EXPECT_EQ(recorder.events.back(), QStringLiteral("reset"));
}

} // namespace
