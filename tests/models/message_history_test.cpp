// The history tells what changed: new rows at the top, the cut, a pin moved, or a reset.
#include "models/message_history.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;

namespace {

MessagePtr message(const QString& text) {
    Message::Fields f;
    f.msg = Json(text.toStdString());
    return Message::create(std::move(f));
}

// Turns each callback into a short text, so one list comparison covers which events came, with
// what arguments and in what order.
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
    // The recorder is declared after the history and is therefore destroyed first. Removing it
    // here keeps the history from outliving a listener it still points to.
    void TearDown() override { history.removeListener(&recorder); }
    void add(const QString& prefix, int count) {
        for (int i = 0; i < count; ++i) {
            history.addNewest(message(prefix + QString::number(i)));
        }
    }
    // Three messages in the history and two in the queue, small enough for a few adds to pass
    // either limit.
    MessageHistory history{3, 2};
    Recorder recorder;
};

// The fourth message is reported before the cut it causes, so a listener briefly sees one row more
// than the limit. Sequence numbers grow with arrival, hence the larger one at the front.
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
    // Queueing tells listeners nothing, not even when p2 pushes p0 out of the queue of two.
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(history.commitPending());
    // Two new rows join m1, m2 and m3. Two must go again, and they are reported oldest first.
    EXPECT_EQ(recorder.events, (QStringList{"in 2", "cut m1,m2"}));
    EXPECT_EQ(history.entries().front().message->displayContent(), QStringLiteral("p2"));
    EXPECT_GT(history.entries()[0].seq, history.entries()[1].seq);
    // The queue was emptied by the first commit, so there is nothing to bring in.
    EXPECT_FALSE(history.commitPending());
}

// The flag rises on the first cut after the list has filled up, and further cuts stay quiet while
// it remains full. Otherwise every new message would raise the notice again right after it was
// acknowledged.
TEST_F(HistoryTest, TheCutIsReportedOncePerFilling) {
    add(QStringLiteral("a"), 4);
    EXPECT_TRUE(history.truncated());
    EXPECT_TRUE(history.acknowledgeTruncation());
    add(QStringLiteral("b"), 5);
    EXPECT_FALSE(history.truncated());
    // Below the limit again: the next filling reports its cut.
    history.removeIf([](const Message& m) { return m.displayContent() == QStringLiteral("b4"); });
    // Removing b4 left two rows. This one fills the list without a cut, and only the next pushes a
    // row out.
    add(QStringLiteral("c"), 1);
    EXPECT_FALSE(history.truncated());
    add(QStringLiteral("d"), 1);
    EXPECT_TRUE(history.truncated());
    // Acknowledged before clearing, so the flag checked at the end can only come from the new
    // filling.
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
    // The cut passes over the pinned m0, although it is the oldest, and takes m1 instead. Pinning
    // does not change the place of a message in the list.
    EXPECT_EQ(recorder.events, (QStringList{"pin m0", "in 1", "cut m1"}));
    EXPECT_EQ(history.entries().back().message, oldest);
    history.clear();
    EXPECT_EQ(recorder.events.back(), QStringLiteral("reset"));
}

// A message of exactly the given bytes: its name, then blanks.
MessagePtr sized(const QString& name, qint64 bytes) {
    // The fixed cost of a message is measured on an empty one, so the sizes hold on any platform.
    // Each character of the name is taken as one byte, which requires plain ASCII names.
    static const qint64 overhead = message(QString())->textBytes();
    const qint64 blanks = bytes - overhead - name.size();
    // A size too small for the name fails here, and the maximum below then keeps the count of
    // blanks from going negative.
    EXPECT_GE(blanks, 0) << name.toStdString();
    return message(name + QString(qsizetype(std::max<qint64>(blanks, 0)), u' '));
}

QStringList names(const MessageHistory::Entries& entries) {
    QStringList out;
    for (const auto& h : entries) {
        // Trimming removes the blanks that sized() added, which leaves the bare name.
        out << h.message->displayContent().trimmed();
    }
    return out;
}

// Each case runs its steps on a fresh history and then checks both lists, the flag and the byte
// count. The newest message survives whatever its size, and unpinned messages go before pinned
// ones.
TEST(HistoryBytes, BothListsKeepTheirBudgetAndTheNewestMessage) {
    constexpr qint64 kUnit = 1000;
    constexpr qint64 kBudget = 10 * kUnit;
    // add: into the history; wait: into the queue; pin: the named message; commit: the queue in;
    // shown: what the cards on screen keep.
    enum Op { add, wait, pin, commit, shown };
    // Sizes are in units, a tenth of the budget each. With more than one repetition the name gets
    // a number, so {add, "s", 2, 5} adds s0 to s4 of two units each.
    struct Step {
        Op op;
        const char* name = "";
        int units = 1;
        int times = 1;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        QStringList history;
        QStringList pending;
        bool truncated;
    };
    // Some sums behind the lists: a pin of 4 leaves 6 units, hence s4 to s9 beside it. Pins of 6
    // and 4 plus a new 1 make 11, so the older pin goes although it is pinned. In the last case 2
    // + 4 + 9 is 15; dropping s gives 11, still too much, and since p is pinned the oldest queued
    // message q0 goes, which leaves 8.
    const Case cases[] = {
        {"many small: the newest that fit",
         {{add, "s", 1, 25}},
         {"s24", "s23", "s22", "s21", "s20", "s19", "s18", "s17", "s16", "s15"},
         {},
         true},
        {"exactly the budget stays", {{add, "s", 2, 5}}, {"s4", "s3", "s2", "s1", "s0"}, {}, false},
        {"few huge", {{add, "h", 6, 3}}, {"h2"}, {}, true},
        {"one larger than the budget stays alone until the next",
         {{add, "s", 1, 3}, {add, "big", 15}},
         {"big"},
         {},
         true},
        {"a large one alone cuts nothing", {{add, "big", 15}}, {"big"}, {}, false},
        {"after the large one, small ones again",
         {{add, "big", 15}, {add, "s", 1, 2}},
         {"s1", "s0"},
         {},
         true},
        {"a pin outlives the cut and counts",
         {{add, "old", 4}, {pin, "old"}, {add, "s", 1, 10}},
         {"s9", "s8", "s7", "s6", "s5", "s4", "old"},
         {},
         true},
        {"pins alone over the budget: the oldest pin goes",
         {{add, "a", 6}, {pin, "a"}, {add, "b", 4}, {pin, "b"}, {add, "c", 1}},
         {"c", "b"},
         {},
         true},
        {"the queue keeps its own budget, newest first",
         {{add, "s", 5}, {wait, "q", 3, 5}},
         {"s"},
         {"q4", "q3", "q2"},
         false},
        {"a queued message over the budget stays alone",
         {{wait, "q", 2, 2}, {wait, "big", 12}},
         {},
         {"big"},
         false},
        {"the queue enters and the cut follows",
         {{add, "s", 5, 2}, {wait, "q", 3, 3}, {commit}},
         {"q2", "q1", "q0"},
         {},
         true},
        {"what the cards on screen keep counts from the next arrival",
         {{add, "s", 1, 3}, {shown, "", 8}, {add, "n", 1, 2}},
         {"n1", "n0"},
         {},
         true},
        {"cards over the budget leave the newest alone",
         {{shown, "", 12}, {add, "s", 1, 3}},
         {"s2"},
         {},
         true},
        {"the queue enters past a pin",
         {{add, "p", 2}, {pin, "p"}, {add, "s", 4}, {wait, "q", 3, 3}, {commit}},
         {"q2", "q1", "p"},
         {},
         true},
    };
    for (const auto& c : cases) {
        // Both count limits are far above the 25 messages of the longest case, so only the byte
        // budget can cut.
        MessageHistory history(100, 100, kBudget);
        for (const Step& step : c.steps) {
            for (int i = 0; i < step.times; ++i) {
                const QString name =
                    QString::fromUtf8(step.name) + (step.times > 1 ? QString::number(i) : QString());
                if (step.op == add) {
                    history.addNewest(sized(name, step.units * kUnit));
                } else if (step.op == wait) {
                    history.addPending(sized(name, step.units * kUnit));
                } else if (step.op == commit) {
                    history.commitPending();
                } else if (step.op == shown) {
                    // Setting this cuts nothing by itself. With 8 units on screen and 3 in the
                    // history the sum is already 11, but rows go only when n0 arrives.
                    history.setShownBytes(step.units * kUnit);
                } else {
                    for (const auto& h : history.entries()) {
                        if (h.message->displayContent().trimmed() == name) {
                            // Every pin gets the same time, so the case with two pins cannot
                            // depend on when each was pinned.
                            history.togglePin(h.message, 1);
                        }
                    }
                }
            }
        }
        EXPECT_EQ(names(history.entries()), c.history) << c.what;
        EXPECT_EQ(names(history.pending()), c.pending) << c.what;
        EXPECT_EQ(history.truncated(), c.truncated) << c.what;
        // Added up afresh from the messages, to catch a running total that drifts when rows are
        // added, cut or committed.
        qint64 held = 0;
        for (const auto& h : history.entries()) {
            held += h.message->textBytes();
        }
        EXPECT_EQ(history.historyBytes(), held) << c.what;
        // The one exception to the budget is a single remaining message, kept even when it, or the
        // cards on screen, exceed the budget alone.
        EXPECT_TRUE(held + history.shownBytes() <= kBudget || history.size() == 1) << c.what;
    }
}

// The fourth message of 1000 bytes passes the budget of 3000, so m0 is cut and three remain to be
// removed. The queued message has its own total and stays at 1000.
TEST(HistoryBytes, RemovingGivesTheBytesBackAndAnotherCutIsReported) {
    MessageHistory history(100, 100, 3000);
    for (int i = 0; i < 4; ++i) {
        history.addNewest(sized(QStringLiteral("m%1").arg(i), 1000));
    }
    history.addPending(sized(QStringLiteral("q"), 1000));
    EXPECT_TRUE(history.acknowledgeTruncation());
    EXPECT_EQ(history.historyBytes(), 3000);
    EXPECT_EQ(history.removeIf([](const Message& m) { return m.displayContent().startsWith(u'm'); }), 3);
    EXPECT_EQ(history.historyBytes(), 0);
    EXPECT_EQ(history.pendingBytes(), 1000);
    for (int i = 0; i < 4; ++i) {
        history.addNewest(sized(QStringLiteral("n%1").arg(i), 1000));
    }
    // True again despite the earlier acknowledgement, because the removal emptied the history and
    // n3 caused the first cut of a new filling.
    EXPECT_TRUE(history.truncated());
    history.clear();
    EXPECT_EQ(history.historyBytes() + history.pendingBytes(), 0);
}

TEST(HistoryBytes, AMessageCountsItsTextsAndValues) {
    // The baseline for the sums below. It includes one Json node for the empty msg, which is taken
    // off again where a message carries mess instead.
    const qint64 empty = message(QString())->textBytes();
    EXPECT_EQ(message(QString(1000, u'x'))->textBytes(), empty + 1000);
    Message::Fields f;
    f.mess =
        Json{{"text", std::string(500, 'y')}, {"list", Json::array({std::string(300, 'z'), 1, nullptr})}};
    f.module = QString(100, u'm');
    // Measured before the fields are moved into the message. The text is plain ASCII, so its UTF-8
    // size equals its character count, and UTF-16 takes twice that; the module of 100 characters
    // likewise adds 200.
    const qint64 written = qint64(velmora::writeJson(*f.mess).size());
    // An object is kept as its compact JSON: that text and the module's, in UTF-16.
    EXPECT_EQ(Message::create(std::move(f))->textBytes(), empty - qint64(sizeof(Json)) + 200 + 2 * written);

    // Any nesting is counted, node by node, without running out of stack.
    constexpr int kDepth = 20000;
    Json nested = Json::array();
    // Starts at 1 because the innermost array already exists, so kDepth arrays result in all.
    // Moving instead of copying keeps each round from duplicating everything nested so far.
    for (int i = 1; i < kDepth; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(nested));
        nested = std::move(outer);
    }
    Message::Fields deep;
    deep.mess = std::move(nested);
    // An array is counted by its nodes and not as text: 20000 arrays cost 20000 times the size of
    // a Json value.
    EXPECT_EQ(Message::create(std::move(deep))->textBytes(),
              empty - qint64(sizeof(Json)) + kDepth * qint64(sizeof(Json)));
}

} // namespace
