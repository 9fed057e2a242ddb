// The console state of the main-screen controller: the history and the pending queue, scrolling,
// sources, the module filter, the find, pins and clearing.
#include "controllers/main_screen_fixture.h"

#include <cmath>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

using MessagesTest = ControllerTest;

TEST_F(MessagesTest, HistoryKeepsTheNewest500AndABurstIsOneNotification) {
    EXPECT_EQ(notificationsOf([&] { push(501); }), 1);
    EXPECT_EQ(controller->messageCount(), 500);
    EXPECT_EQ(controller->messages().front()->displayContent(), QStringLiteral("m500"));
    EXPECT_EQ(controller->messages().back()->displayContent(), QStringLiteral("m1"));
    EXPECT_TRUE(controller->historyTruncated());
    EXPECT_EQ(controller->historyRevision(), 501u);

    EXPECT_EQ(notificationsOf([&] { controller->acknowledgeHistoryTruncation(); }), 1);
    EXPECT_FALSE(controller->historyTruncated());
    EXPECT_EQ(notificationsOf([&] { controller->acknowledgeHistoryTruncation(); }), 0);
}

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
    const quint64 revision = controller->historyRevision();
    EXPECT_EQ(notificationsOf([&] { push(501, {}, QStringLiteral("p")); }), 1);
    EXPECT_EQ(controller->messageCount(), 10);
    EXPECT_EQ(controller->historyRevision(), revision);
    EXPECT_FALSE(controller->historyTruncated());
    const auto pending = controller->pendingMessages();
    ASSERT_EQ(pending.size(), 500);
    EXPECT_EQ(pending.front()->displayContent(), QStringLiteral("p500"));
    EXPECT_EQ(pending.back()->displayContent(), QStringLiteral("p1"));

    // Back within 16 px: everything waiting goes in at once, newest first, and the cut follows.
    EXPECT_EQ(notificationsOf([&] { controller->updateScrollOffset(true, 16); }), 1);
    EXPECT_TRUE(controller->pendingMessages().isEmpty());
    EXPECT_EQ(controller->messageCount(), 500);
    EXPECT_EQ(controller->historyRevision(), revision + 1);
    EXPECT_TRUE(controller->historyTruncated());
    EXPECT_EQ(controller->messages().front()->displayContent(), QStringLiteral("p500"));
    EXPECT_EQ(controller->messages().back()->displayContent(), QStringLiteral("p1"));
}

TEST_F(MessagesTest, CommittingTheQueue) {
    EXPECT_EQ(notificationsOf([&] { controller->commitPendingMessages(); }), 0);
    controller->updateScrollOffset(true, 100);
    push(3);
    EXPECT_EQ(notificationsOf([&] { controller->commitPendingMessages(); }), 1);
    EXPECT_EQ(contents(controller->messages()), (QStringList{"m2", "m1", "m0"}));
    EXPECT_EQ(controller->historyRevision(), 1u);
    // Still away from the top: the next one waits again.
    push(1, {}, QStringLiteral("n"));
    EXPECT_EQ(controller->pendingMessages().size(), 1);
}

TEST_F(MessagesTest, PinsStampTheirTimeAndOutliveTheCut) {
    push(3);
    const MessagePtr oldest = controller->messages().back();
    backend->now = 111;
    EXPECT_EQ(notificationsOf([&] { controller->togglePin(oldest); }), 1);
    EXPECT_TRUE(oldest->isPinned());
    EXPECT_EQ(oldest->pinnedAt(), 111);
    backend->now = 222;
    controller->togglePin(oldest);
    EXPECT_FALSE(oldest->isPinned());
    EXPECT_EQ(oldest->pinnedAt(), 111);
    backend->now = 333;
    controller->togglePin(oldest);
    EXPECT_EQ(oldest->pinnedAt(), 333);

    push(600, {}, QStringLiteral("n"));
    EXPECT_EQ(controller->messageCount(), 500);
    EXPECT_TRUE(controller->historyTruncated());
    EXPECT_EQ(controller->messages().back(), oldest);
    EXPECT_EQ(controller->pinnedMessages(), QList<MessagePtr>{oldest});
    EXPECT_EQ(controller->unpinnedMessages().size(), 499);
    EXPECT_EQ(controller->unpinnedMessages().front()->displayContent(), QStringLiteral("n599"));

    // The same when a full queue comes in at once.
    controller->updateScrollOffset(true, 50);
    push(500, {}, QStringLiteral("q"));
    controller->commitPendingMessages();
    EXPECT_EQ(controller->messageCount(), 500);
    EXPECT_TRUE(controller->messages().contains(oldest));
}

TEST_F(MessagesTest, PinsAloneOverTheLimitAreCutOldestFirst) {
    push(501);
    for (const auto& m : controller->messages()) {
        controller->togglePin(m);
    }
    // The oldest pin makes room for the newest message, which then holds the one free place.
    push(1, {}, QStringLiteral("n"));
    ASSERT_EQ(controller->messageCount(), 500);
    EXPECT_EQ(controller->messages().front()->displayContent(), QStringLiteral("n0"));
    EXPECT_EQ(controller->messages().back()->displayContent(), QStringLiteral("m2"));
    push(1, {}, QStringLiteral("k"));
    EXPECT_EQ(contents(controller->unpinnedMessages()), QStringList{"k0"});
    EXPECT_EQ(controller->pinnedMessages().size(), 499);
}

class SourcesTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        backend->consumerKey = QStringLiteral("OWN");
        backend->collaborations = {collaboration(7, QStringLiteral("K7"), QStringLiteral("Seven")),
                                   collaboration(8, QStringLiteral("K8"), QStringLiteral("Eight"))};
        runTask(controller->initialize());
        ASSERT_TRUE(waitUntil([&] { return controller->collaborations().size() == 2; }));
        controller->handleNewMessage(message(QStringLiteral("own"), QStringLiteral("OWN")));
        controller->handleNewMessage(message(QStringLiteral("keyless")));
        controller->handleNewMessage(message(QStringLiteral("seven"), QStringLiteral("K7")));
        controller->handleNewMessage(message(QStringLiteral("eight"), QStringLiteral("K8")));
        settle();
    }
};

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
    EXPECT_EQ(notificationsOf([&] { controller->selectSource(99); }), 0);
    EXPECT_EQ(notificationsOf([&] { controller->selectSource(7); }), 1);
    EXPECT_EQ(controller->activeSourceKey(), QStringLiteral("K7"));
}

TEST_F(SourcesTest, ClearingTheActiveSourceLeavesTheOthers) {
    controller->updateScrollOffset(true, 40);
    controller->handleNewMessage(message(QStringLiteral("queued seven"), QStringLiteral("K7")));
    controller->handleNewMessage(message(QStringLiteral("queued own")));
    controller->selectSource(7);
    EXPECT_EQ(controller->clearMessages(), 1);
    EXPECT_EQ(contents(controller->messages()), (QStringList{"eight", "keyless", "own"}));
    EXPECT_EQ(contents(controller->pendingMessages()), QStringList{"queued own"});

    controller->selectSource(std::nullopt);
    EXPECT_EQ(controller->clearMessages(), 2);
    EXPECT_EQ(contents(controller->messages()), QStringList{"eight"});
    EXPECT_TRUE(controller->pendingMessages().isEmpty());

    EXPECT_EQ(controller->clearMessages(), 0);
    EXPECT_EQ(controller->clearAllMessages(), 1);
    EXPECT_EQ(controller->messageCount(), 0);
}

TEST_F(SourcesTest, AReloadWithoutTheSelectedCollaborationReturnsToTheOwnKey) {
    controller->selectSource(8);
    backend->collaborations = {collaboration(7, QStringLiteral("K7"))};
    runTask(controller->refreshCollaborations(true));
    EXPECT_EQ(controller->activeCollaborationId(), std::nullopt);
    EXPECT_EQ(contents(controller->activeMessages()), (QStringList{"keyless", "own"}));
}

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

TEST_F(FilterAndFindTest, ModuleFilterIsTrimmedAndIgnoresCase) {
    add(QStringLiteral("1"), QStringLiteral("Auth"));
    add(QStringLiteral("2"), QStringLiteral("АвторизАция"));
    add(QStringLiteral("3"));
    add(QStringLiteral("4"), QStringLiteral("payments-auth"));
    add(QStringLiteral("5"), QStringLiteral("İzmir"));
    struct Case {
        const char* filter;
        QStringList shown;
    };
    const Case cases[] = {
        {"", {"5", "4", "3", "2", "1"}},
        {"   ", {"5", "4", "3", "2", "1"}},
        {" AUTH ", {"4", "1"}},
        {"автор", {"2"}},
        {"АВТОРИЗАЦИЯ", {"2"}},
        {"unknown", {"3"}},
        {"UNK", {"3"}},
        {"İZ", {"5"}},
        {"i\u0307zm", {"5"}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notificationsOf([&] { controller->setSearchQuery(QString::fromUtf8(c.filter)); }), 1);
        EXPECT_EQ(contents(controller->filteredMessages()), c.shown) << c.filter;
        EXPECT_EQ(controller->searchQuery(), QString::fromUtf8(c.filter));
    }
}

TEST_F(FilterAndFindTest, FindCountsEveryOccurrenceOverTheFilteredList) {
    add(QStringLiteral("aba"), QStringLiteral("a"));
    add(QStringLiteral("no"), QStringLiteral("a"));
    add(QStringLiteral("abab xAb"), QStringLiteral("b"));
    add(QStringLiteral("aaaa"), QStringLiteral("a"));
    add(QStringLiteral("Привет, ПРИВЕТ и привет"), QStringLiteral("a"));
    add(QStringLiteral("İSTANBUL İzmir"), QStringLiteral("a"));
    add(QStringLiteral("STRAẞE strasse"), QStringLiteral("a"));
    struct Case {
        const char* filter;
        const char* find;
        QStringList matches;
    };
    const Case cases[] = {
        {"", " AB ", {"abab xAb", "abab xAb", "abab xAb", "aba"}},
        {"a", "ab", {"aba"}},
        {"", "aa", {"aaaa", "aaaa"}},
        {"", "привет", {"Привет, ПРИВЕТ и привет", "Привет, ПРИВЕТ и привет", "Привет, ПРИВЕТ и привет"}},
        // Lower case of "İ" is two characters.
        {"", "i", {"İSTANBUL İzmir", "İSTANBUL İzmir", "İSTANBUL İzmir"}},
        {"", "İstanbul", {"İSTANBUL İzmir"}},
        {"", "i\u0307z", {"İSTANBUL İzmir"}},
        {"", "straße", {"STRAẞE strasse"}},
        {"", "   ", {}},
        {"b", "aa", {}},
    };
    for (const auto& c : cases) {
        controller->setSearchQuery(QString::fromUtf8(c.filter));
        EXPECT_EQ(notificationsOf([&] { controller->setFindQuery(QString::fromUtf8(c.find)); }), 1);
        EXPECT_EQ(contents(controller->searchMatches()), c.matches) << c.filter << " / " << c.find;
        EXPECT_EQ(controller->currentMatchIndex(), c.matches.isEmpty() ? -1 : 0) << c.find;
    }
}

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
    add(QStringLiteral("err again"), QStringLiteral("x"));
    EXPECT_EQ(notificationsOf([&] { controller->clearMessages(); }), 1);
    EXPECT_EQ(controller->findQuery(), QStringLiteral("err"));
}

TEST_F(FilterAndFindTest, NavigationWrapsAround) {
    add(QStringLiteral("x x x"));
    EXPECT_EQ(notificationsOf([&] { controller->goToNextMatch(); }), 0);
    EXPECT_EQ(notificationsOf([&] { controller->goToPreviousMatch(); }), 0);
    controller->setFindQuery(QStringLiteral("x"));
    controller->goToPreviousMatch();
    EXPECT_EQ(controller->currentMatchIndex(), 2);
    EXPECT_EQ(notificationsOf([&] { controller->goToNextMatch(); }), 1);
    EXPECT_EQ(controller->currentMatchIndex(), 0);
    controller->goToNextMatch();
    controller->goToNextMatch();
    controller->goToNextMatch();
    EXPECT_EQ(controller->currentMatchIndex(), 0);
}

TEST_F(FilterAndFindTest, ThePanelResetsTheFindWhenClosed) {
    add(QStringLiteral("x"));
    EXPECT_EQ(notificationsOf([&] { controller->openSearchPanel(); }), 1);
    EXPECT_TRUE(controller->isSearchPanelOpen());
    controller->setFindQuery(QStringLiteral("x"));
    EXPECT_EQ(notificationsOf([&] { controller->closeSearchPanel(); }), 1);
    EXPECT_FALSE(controller->isSearchPanelOpen());
    EXPECT_TRUE(controller->findQuery().isEmpty());
    EXPECT_TRUE(controller->searchMatches().isEmpty());
    EXPECT_EQ(controller->currentMatchIndex(), -1);
}

} // namespace
