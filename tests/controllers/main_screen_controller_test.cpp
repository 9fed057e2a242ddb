// The console state of the main-screen controller: the history and the pending queue, scrolling,
// sources, the module filter, the find, pins and clearing.
#include "controllers/main_screen_fixture.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

using MessagesTest = ControllerTest;

// The history is newest first: of m0 to m500 the cut drops m0, so the front is m500 and the back
// m1. The 501 calls run without the event loop turning, and their changed() signals arrive as one.
TEST_F(MessagesTest, HistoryKeepsTheNewest500AndABurstIsOneNotification) {
    EXPECT_EQ(notificationsOf([&] { push(501); }), 1);
    EXPECT_EQ(controller->messageCount(), 500);
    EXPECT_EQ(controller->messages().front()->displayContent(), QStringLiteral("m500"));
    EXPECT_EQ(controller->messages().back()->displayContent(), QStringLiteral("m1"));
    EXPECT_TRUE(controller->historyTruncated());
    // The revision counts changes to the history, not signals or messages kept: 501 direct inserts
    // give 501, although one message was cut and one notification came.
    EXPECT_EQ(controller->historyRevision(), 501u);

    EXPECT_EQ(notificationsOf([&] { controller->acknowledgeHistoryTruncation(); }), 1);
    EXPECT_FALSE(controller->historyTruncated());
    // The flag is already down, so a second acknowledgement changes nothing and must stay silent.
    EXPECT_EQ(notificationsOf([&] { controller->acknowledgeHistoryTruncation(); }), 0);
}

// Besides the limit of 500 messages, the history and the queue are each bounded by bytes. Four
// large messages are far below the count limit, so what is cut here is cut for its size.
TEST_F(MessagesTest, HistoryAndQueueKeepTheirByteBudget) {
    // A little over a third of the budget each: two fit, the third would not.
    const auto big = [](int n) {
        Message::Fields f;
        f.id = QStringLiteral("big%1").arg(n);
        f.msg = Json(std::string(size_t(MainScreenController::kHistoryBytes / 3 + 4096), 'x'));
        return Message::create(std::move(f));
    };
    const auto ids = [](const QList<MessagePtr>& list) {
        QStringList out;
        for (const auto& m : list) {
            // The id is optional, and a message without one would show up as an empty string in
            // the compared list.
            out << m->id().value_or(QString());
        }
        return out;
    };
    // big0 and big1 go in first and are dropped again as big2 and big3 arrive, because the budget
    // has room for two at a time.
    for (int n = 0; n < 4; ++n) {
        controller->handleNewMessage(big(n));
    }
    EXPECT_EQ(ids(controller->messages()), (QStringList{"big3", "big2"}));
    EXPECT_TRUE(controller->historyTruncated());
    EXPECT_LE(controller->history().historyBytes(), MainScreenController::kHistoryBytes);

    // At 100 px the list is away from the top, so the next four messages go to the queue and test
    // its own budget.
    controller->updateScrollOffset(true, 100);
    for (int n = 4; n < 8; ++n) {
        controller->handleNewMessage(big(n));
    }
    EXPECT_EQ(ids(controller->pendingMessages()), (QStringList{"big7", "big6"}));
    controller->commitPendingMessages();
    // The commit brings two queued messages to the two already held. Four are over the budget, so
    // the older pair, big3 and big2, gives way.
    EXPECT_EQ(ids(controller->messages()), (QStringList{"big7", "big6"}));
}

// Two thresholds are tested on both sides: up to and including 16 px counts as the top, and the
// button appears strictly above 300 px. A detached list counts as being at the top whatever its
// offset, even NaN. An attached list with a NaN offset is neither at the top nor far enough for
// the button, and a negative offset is still the top.
TEST_F(MessagesTest, ScrollPositionDecidesTheTopAndTheScrollButton) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        bool attached;
        double offset;
        bool atTop;
        bool showScrollToTop;
    };
    const Case cases[] = {
        {true, 0, true, false},    {true, 16, true, false},    {true, 16.01, false, false},
        {true, 17, false, false},  {true, 300, false, false},  {true, 300.5, false, true},
        {true, nan, false, false}, {false, 1000, true, false}, {false, nan, true, false},
        {true, -5, true, false},
    };
    for (const auto& c : cases) {
        // A fresh controller for each row keeps the message of the row before out of the counts
        // below.
        remake();
        controller->updateScrollOffset(c.attached, c.offset);
        EXPECT_EQ(controller->isAtTop(), c.atTop) << c.attached << " " << c.offset;
        EXPECT_EQ(controller->showScrollToTop(), c.showScrollToTop) << c.attached << " " << c.offset;
        // Where a new message goes follows from it.
        controller->handleNewMessage(message(QStringLiteral("x")));
        EXPECT_EQ(controller->messageCount(), c.atTop ? 1 : 0) << c.offset;
        EXPECT_EQ(controller->pendingMessages().size(), c.atTop ? 0 : 1) << c.offset;
    }
}

// Notifications follow the two derived states, not the offset. Starting at the top, 10 changes
// nothing, 20 leaves the top, 200 is the same as 20, 301 brings the button, and 400 is the same as
// 301.
TEST_F(MessagesTest, ScrollNotifiesOnlyOnAChange) {
    EXPECT_EQ(notificationsOf([&] { controller->updateScrollOffset(true, 10); }), 0);
    EXPECT_EQ(notificationsOf([&] { controller->updateScrollOffset(true, 20); }), 1);
    EXPECT_EQ(notificationsOf([&] { controller->updateScrollOffset(true, 200); }), 0);
    EXPECT_EQ(notificationsOf([&] { controller->updateScrollOffset(true, 301); }), 1);
    EXPECT_EQ(notificationsOf([&] { controller->updateScrollOffset(true, 400); }), 0);
}

TEST_F(MessagesTest, AwayFromTheTopMessagesWaitInABoundedQueue) {
    push(10, {}, QStringLiteral("old"));
    controller->updateScrollOffset(true, 17);
    // The ten messages already pushed have raised the revision, so the test compares with this
    // value rather than with zero.
    const quint64 revision = controller->historyRevision();
    EXPECT_EQ(notificationsOf([&] { push(501, {}, QStringLiteral("p")); }), 1);
    EXPECT_EQ(controller->messageCount(), 10);
    EXPECT_EQ(controller->historyRevision(), revision);
    // The queue has dropped p0 to stay at 500, yet this flag speaks of the history, which has lost
    // nothing so far.
    EXPECT_FALSE(controller->historyTruncated());
    const auto pending = controller->pendingMessages();
    ASSERT_EQ(pending.size(), 500);
    EXPECT_EQ(pending.front()->displayContent(), QStringLiteral("p500"));
    EXPECT_EQ(pending.back()->displayContent(), QStringLiteral("p1"));

    // Back within 16 px: everything waiting goes in at once, newest first, and the cut follows.
    EXPECT_EQ(notificationsOf([&] { controller->updateScrollOffset(true, 16); }), 1);
    EXPECT_TRUE(controller->pendingMessages().isEmpty());
    EXPECT_EQ(controller->messageCount(), 500);
    // The whole queue counts as one change of the history, unlike direct inserts, which count one
    // by one.
    EXPECT_EQ(controller->historyRevision(), revision + 1);
    // 500 queued and 10 old messages make 510, so the ten old ones are cut and p1 becomes the
    // last.
    EXPECT_TRUE(controller->historyTruncated());
    EXPECT_EQ(controller->messages().front()->displayContent(), QStringLiteral("p500"));
    EXPECT_EQ(controller->messages().back()->displayContent(), QStringLiteral("p1"));
}

TEST_F(MessagesTest, CommittingTheQueue) {
    // With nothing waiting, a commit is a no-op and sends no signal.
    EXPECT_EQ(notificationsOf([&] { controller->commitPendingMessages(); }), 0);
    controller->updateScrollOffset(true, 100);
    push(3);
    EXPECT_EQ(notificationsOf([&] { controller->commitPendingMessages(); }), 1);
    EXPECT_EQ(contents(controller->messages()), (QStringList{"m2", "m1", "m0"}));
    // The three messages never entered the history on their own, so the single commit is its first
    // change.
    EXPECT_EQ(controller->historyRevision(), 1u);
    // Still away from the top: the next one waits again.
    push(1, {}, QStringLiteral("n"));
    EXPECT_EQ(controller->pendingMessages().size(), 1);
}

TEST_F(MessagesTest, PinsStampTheirTimeAndOutliveTheCut) {
    push(3);
    // The handle is kept so that the test can follow this one message, m0, through pinning and the
    // later cuts.
    const MessagePtr oldest = controller->messages().back();
    backend->clock.setWallMs(111);
    EXPECT_EQ(notificationsOf([&] { controller->togglePin(oldest); }), 1);
    EXPECT_TRUE(oldest->isPinned());
    EXPECT_EQ(oldest->pinnedAt(), 111);
    backend->clock.setWallMs(222);
    controller->togglePin(oldest);
    EXPECT_FALSE(oldest->isPinned());
    // Unpinning leaves the old stamp in place, so pinnedAt() alone does not tell whether a message
    // is pinned; isPinned() does. Pinning again writes the new time.
    EXPECT_EQ(oldest->pinnedAt(), 111);
    backend->clock.setWallMs(333);
    controller->togglePin(oldest);
    EXPECT_EQ(oldest->pinnedAt(), 333);

    push(600, {}, QStringLiteral("n"));
    EXPECT_EQ(controller->messageCount(), 500);
    EXPECT_TRUE(controller->historyTruncated());
    // A pinned message keeps its place in time order: m0 stays at the back while the unpinned m1
    // and m2 are cut. It also uses one of the 500 places, which leaves 499 for the newest, n101 to
    // n599.
    EXPECT_EQ(controller->messages().back(), oldest);
    EXPECT_EQ(controller->pinnedMessages(), QList<MessagePtr>{oldest});
    EXPECT_EQ(controller->unpinnedMessages().size(), 499);
    EXPECT_EQ(controller->unpinnedMessages().front()->displayContent(), QStringLiteral("n599"));

    // The same when a full queue comes in at once.
    controller->updateScrollOffset(true, 50);
    // The history is already full, so the commit has 1000 messages to cut down to 500, and the pin
    // must again be spared in favour of unpinned ones.
    push(500, {}, QStringLiteral("q"));
    controller->commitPendingMessages();
    EXPECT_EQ(controller->messageCount(), 500);
    EXPECT_TRUE(controller->messages().contains(oldest));
}

// A full history of m1..m500, pinned but for one, takes new messages n0...
TEST_F(MessagesTest, PinsAloneOverTheLimitAreCutOldestFirst) {
    struct Case {
        const char* what;
        const char* unpinned; // the one of the 500 left unpinned, if any
        int arriving;         // more than one: at once, from the queue
        const char* oldest;   // the oldest message left
        QStringList unpinnedAfter;
        qsizetype pinnedAfter;
        QStringList unpinnedAfterNext; // once k0 came in as well
    };
    const Case cases[] = {
        // The oldest pin makes room for the newest message, which then holds the one free place.
        {"500 pins: the oldest goes", nullptr, 1, "m2", {"n0"}, 499, {"k0"}},
        {"499 pins and an older unpinned one among them: it goes, no pin does",
         "m7",
         1,
         "m1",
         {"n0"},
         499,
         {"k0"}},
        {"500 pins and three at once: all three come in",
         nullptr,
         3,
         "m4",
         {"n2", "n1", "n0"},
         497,
         {"k0", "n2", "n1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        remake();
        // One more than the limit, so m0 is already cut and the history starts full with m1 to
        // m500.
        push(501);
        for (const auto& m : controller->messages()) {
            if (!c.unpinned || m->displayContent() != QLatin1String(c.unpinned)) {
                controller->togglePin(m);
            }
        }
        // Several messages must come in as one batch. Taken one at a time, n1 would push out the
        // unpinned n0 instead of a pin, and the case would end with n2 alone.
        if (c.arriving > 1) {
            controller->updateScrollOffset(true, 17);
        }
        push(c.arriving, {}, QStringLiteral("n"));
        // Returning to the top commits the batch. For a single message, which went straight in,
        // this changes nothing.
        controller->updateScrollOffset(true, 0);
        ASSERT_EQ(controller->messageCount(), 500);
        EXPECT_EQ(controller->messages().front()->displayContent(),
                  QStringLiteral("n%1").arg(c.arriving - 1));
        EXPECT_EQ(controller->messages().back()->displayContent(), QLatin1String(c.oldest));
        EXPECT_EQ(contents(controller->unpinnedMessages()), c.unpinnedAfter);
        EXPECT_EQ(controller->pinnedMessages().size(), c.pinnedAfter);
        // Now there is an unpinned message to give up, so k0 replaces the oldest of them, n0 in
        // all three cases, and the number of pins holds.
        push(1, {}, QStringLiteral("k"));
        EXPECT_EQ(contents(controller->unpinnedMessages()), c.unpinnedAfterNext);
        EXPECT_EQ(controller->pinnedMessages().size(), c.pinnedAfter);
    }
}

// Starts each test with an own key, two collaborations and four messages: one with the own key,
// one without a key and one for each collaboration.
class SourcesTest : public ControllerTest {
protected:
    void SetUp() override {
        // The base builds the backend and the controller, so it must run before the values are
        // set, and they must be set before initialize() asks for them.
        ControllerTest::SetUp();
        backend->consumerKey = QStringLiteral("OWN");
        backend->collaborations = {collaboration(7, QStringLiteral("K7"), QStringLiteral("Seven")),
                                   collaboration(8, QStringLiteral("K8"), QStringLiteral("Eight"))};
        runTask(controller->initialize());
        // The list is waited for on its own, so the tests don't depend on it being there when
        // initialize() ends. If it fails to come, the test body is not run.
        ASSERT_TRUE(waitUntil([&] { return controller->collaborations().size() == 2; }));
        controller->handleNewMessage(message(QStringLiteral("own"), QStringLiteral("OWN")));
        controller->handleNewMessage(message(QStringLiteral("keyless")));
        controller->handleNewMessage(message(QStringLiteral("seven"), QStringLiteral("K7")));
        controller->handleNewMessage(message(QStringLiteral("eight"), QStringLiteral("K8")));
        settle();
    }
};

// A message without a key belongs to the own source, next to those carrying the own key. The rows
// run on one controller, so they also test switching from one source to the next.
TEST_F(SourcesTest, EachSourceShowsItsOwnMessages) {
    struct Case {
        std::optional<qint64> selected;
        QStringList active;
        QString name;
        bool own;
    };
    const Case cases[] = {
        {std::nullopt, {"keyless", "own"}, QStringLiteral("Мой ключ"), true},
        {7, {"seven"}, QStringLiteral("Seven"), false},
        {8, {"eight"}, QStringLiteral("Eight"), false},
        // An id missing from the list counts as the own key.
        {99, {"keyless", "own"}, QStringLiteral("Мой ключ"), true},
    };
    for (const auto& c : cases) {
        controller->selectSource(c.selected);
        EXPECT_EQ(contents(controller->activeMessages()), c.active) << c.name.toStdString();
        EXPECT_EQ(contents(controller->filteredMessages()), c.active);
        EXPECT_EQ(controller->activeSourceName(), c.name);
        EXPECT_EQ(controller->isOwnSourceActive(), c.own);
        EXPECT_TRUE(controller->hasOtherLogSources());
    }
    // The loop ended with 99 selected, so selecting it again is no change.
    EXPECT_EQ(notificationsOf([&] { controller->selectSource(99); }), 0);
    EXPECT_EQ(notificationsOf([&] { controller->selectSource(7); }), 1);
    EXPECT_EQ(controller->activeSourceKey(), QStringLiteral("K7"));
}

TEST_F(SourcesTest, ClearingTheActiveSourceLeavesTheOthers) {
    // Away from the top, the next two messages go to the queue, so that clearing meets both
    // places.
    controller->updateScrollOffset(true, 40);
    controller->handleNewMessage(message(QStringLiteral("queued seven"), QStringLiteral("K7")));
    controller->handleNewMessage(message(QStringLiteral("queued own")));
    controller->selectSource(7);
    // The result counts what left the history: "seven" makes 1, although "queued seven" is removed
    // from the queue as well.
    EXPECT_EQ(controller->clearMessages(), 1);
    EXPECT_EQ(contents(controller->messages()), (QStringList{"eight", "keyless", "own"}));
    EXPECT_EQ(contents(controller->pendingMessages()), QStringList{"queued own"});

    controller->selectSource(std::nullopt);
    EXPECT_EQ(controller->clearMessages(), 2);
    EXPECT_EQ(contents(controller->messages()), QStringList{"eight"});
    EXPECT_TRUE(controller->pendingMessages().isEmpty());

    // "eight" is still there but belongs to another source, so clearing the own one finds nothing;
    // clearAllMessages() takes it regardless of the selection.
    EXPECT_EQ(controller->clearMessages(), 0);
    EXPECT_EQ(controller->clearAllMessages(), 1);
    EXPECT_EQ(controller->messageCount(), 0);
}

// Collaboration 8 is selected and then missing from the reloaded list. The selection itself is
// reset to none, not merely treated as the own key.
TEST_F(SourcesTest, AReloadWithoutTheSelectedCollaborationReturnsToTheOwnKey) {
    controller->selectSource(8);
    backend->collaborations = {collaboration(7, QStringLiteral("K7"))};
    runTask(controller->refreshCollaborations(true));
    EXPECT_EQ(controller->activeCollaborationId(), std::nullopt);
    EXPECT_EQ(contents(controller->activeMessages()), (QStringList{"keyless", "own"}));
}

// No consumer key is set here, so there is nothing to tell own messages from others: the one with
// K1 and the one without a key are both active, and both are cleared.
TEST_F(MessagesTest, WithoutAKeyEverySourceIsActive) {
    controller->handleNewMessage(message(QStringLiteral("a"), QStringLiteral("K1")));
    controller->handleNewMessage(message(QStringLiteral("b")));
    EXPECT_EQ(controller->activeSourceKey(), std::nullopt);
    EXPECT_EQ(controller->activeMessages().size(), 2);
    EXPECT_EQ(controller->clearMessages(), 2);
    EXPECT_FALSE(controller->hasOtherLogSources());
}

class FilterAndFindTest : public ControllerTest {
protected:
    void add(const QString& content, std::optional<QString> module = {}) {
        controller->handleNewMessage(message(content, {}, std::move(module)));
    }
};

// Matches are a snapshot, one entry per occurrence: "err one" gives one and "err two err" two,
// hence 3. A new message, a filter that would hide the second one, and a pin all leave it as it
// is.
TEST_F(FilterAndFindTest, MatchesStayUntilTheNextFindOrClearing) {
    add(QStringLiteral("err one"), QStringLiteral("x"));
    add(QStringLiteral("err two err"), QStringLiteral("y"));
    controller->setFindQuery(QStringLiteral("err"));
    ASSERT_EQ(controller->searchMatches().size(), 3);
    add(QStringLiteral("err three"));
    controller->setSearchQuery(QStringLiteral("x"));
    controller->togglePin(controller->messages().back());
    EXPECT_EQ(controller->searchMatches().size(), 3);

    // Clearing runs the find again over what is left (the filter still applies).
    controller->clearAllMessages();
    EXPECT_TRUE(controller->searchMatches().isEmpty());
    EXPECT_EQ(controller->currentMatchIndex(), -1);
    // The module is x because the filter set above is still on and would hide anything else.
    add(QStringLiteral("err again"), QStringLiteral("x"));
    // Clearing the messages and running the find again are told as one change, and the query
    // outlives both.
    EXPECT_EQ(notificationsOf([&] { controller->clearMessages(); }), 1);
    EXPECT_EQ(controller->findQuery(), QStringLiteral("err"));
}

// The find and the filter are tested on their own; here, that each of the console's operations
// on them is told once.
TEST_F(FilterAndFindTest, EachOperationNotifiesOnce) {
    add(QStringLiteral("x x"), QStringLiteral("auth"));
    add(QStringLiteral("y"), QStringLiteral("api"));
    struct Case {
        const char* what;
        std::function<void()> action;
        int notifications;
    };
    const Case cases[] = {
        {"filter", [&] { controller->setSearchQuery(QStringLiteral("AUTH")); }, 1},
        {"open the panel", [&] { controller->openSearchPanel(); }, 1},
        {"find", [&] { controller->setFindQuery(QStringLiteral("x")); }, 1},
        {"next", [&] { controller->goToNextMatch(); }, 1},
        {"previous", [&] { controller->goToPreviousMatch(); }, 1},
        {"a burst of finds",
         [&] {
             controller->setFindQuery(QStringLiteral("y"));
             controller->setFindQuery(QStringLiteral("x"));
             controller->goToNextMatch();
         },
         1},
        {"close the panel", [&] { controller->closeSearchPanel(); }, 1},
        {"next without matches", [&] { controller->goToNextMatch(); }, 0},
        {"an empty find", [&] { controller->setFindQuery(QStringLiteral("  ")); }, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notificationsOf(c.action), c.notifications) << c.what;
    }
    EXPECT_EQ(controller->searchQuery(), QStringLiteral("AUTH"));
    // The filter is independent of the find panel and still applies after it was closed; "AUTH"
    // matches the module "auth" without regard to case.
    EXPECT_EQ(contents(controller->filteredMessages()), QStringList{"x x"});
    controller->setFindQuery(QStringLiteral("X"));
    // The find ignores case too, and the message is listed once for each of its two matches.
    EXPECT_EQ(contents(controller->searchMatches()), (QStringList{"x x", "x x"}));
    controller->goToPreviousMatch();
    // Stepping back right after a find wraps round to the last match, index 1 of two.
    EXPECT_EQ(controller->currentMatchIndex(), 1);
}

} // namespace
