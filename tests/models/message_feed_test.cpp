// What the console shows of its messages: the module filter, the sources and clearing one of them.
#include "models/message_feed.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// An absent key or module differs from an empty one: the tests below pass QString() where a
// message really carries the empty key.
MessagePtr message(const QString& content, std::optional<QString> key = {},
                   std::optional<QString> module = {}) {
    Message::Fields f;
    f.msg = Json(content.toStdString());
    f.key = std::move(key);
    f.module = std::move(module);
    return Message::create(std::move(f));
}

QStringList contents(const QList<MessagePtr>& list) {
    QStringList out;
    for (const auto& m : list) {
        out << m->displayContent();
    }
    return out;
}

class FeedTest : public ::testing::Test {
protected:
    // The module comes before the key here, the reverse of message(), since most calls in the
    // filter test give only a module. The two are swapped back in the call.
    void add(const QString& content, std::optional<QString> module = {}, std::optional<QString> key = {}) {
        feed.history().addNewest(message(content, std::move(key), std::move(module)));
    }
    // The limits lie far above the few messages added and there is no byte budget, so a missing
    // message is due to the filter or the source, not to a cut.
    MessageFeed feed{500, 500, MessageHistory::kNoByteBudget};
    const std::optional<QString> everySource;
};

// The filter matches anywhere in the module name, so " AUTH " finds "payments-auth" too. A message
// without a module is found as "unknown". Lower case turns "İ" into "i" and U+0307, which is why
// typing that pair finds "İzmir".
TEST_F(FeedTest, ModuleFilterIsTrimmedAndIgnoresCase) {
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
        feed.setModuleFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(contents(feed.filteredMessages(everySource)), c.shown) << c.filter;
        // Trimming and lower case serve only the matching; the filter is handed back as it was
        // typed.
        EXPECT_EQ(feed.moduleFilter(), QString::fromUtf8(c.filter));
    }
}

// The source of a message is its own key, or the feed's own key when it has none. An empty key is
// a key: with OWN set, "empty key" does not join "keyless", but with no own key both fall under
// the empty one.
TEST_F(FeedTest, AMessageWithoutAKeyBelongsToTheOwnKey) {
    add(QStringLiteral("own"), {}, QStringLiteral("OWN"));
    add(QStringLiteral("keyless"));
    add(QStringLiteral("seven"), {}, QStringLiteral("K7"));
    add(QStringLiteral("empty key"), {}, QString());
    struct Case {
        std::optional<QString> ownKey;
        std::optional<QString> active;
        QStringList shown;
        bool others;
    };
    const Case cases[] = {
        {QStringLiteral("OWN"), QStringLiteral("OWN"), {"keyless", "own"}, true},
        {QStringLiteral("OWN"), QStringLiteral("K7"), {"seven"}, true},
        // No active key: every message shows, and each counts as another source.
        {QStringLiteral("OWN"), std::nullopt, {"empty key", "seven", "keyless", "own"}, true},
        // Without an own key a keyless message has the empty key.
        {std::nullopt, QString(), {"empty key", "keyless"}, true},
        {std::nullopt, QStringLiteral("OWN"), {"own"}, true},
    };
    for (const auto& c : cases) {
        // The messages were added before the own key changes, so this also checks that those
        // already held follow the new key.
        feed.setOwnKey(c.ownKey);
        EXPECT_EQ(contents(feed.activeMessages(c.active)), c.shown)
            << c.active.value_or("none").toStdString();
        EXPECT_EQ(contents(feed.filteredMessages(c.active)), c.shown);
        EXPECT_EQ(feed.hasOtherSources(c.active), c.others) << c.active.value_or("none").toStdString();
        for (const auto& h : feed.history().entries()) {
            EXPECT_EQ(feed.isActive(h, c.active), !c.active || feed.effectiveKey(*h.message) == *c.active);
        }
    }
}

// Clearing K7 removes one message from the history and one from the queue, yet returns 1, as only
// the history is counted. The keyless queued message belongs to OWN and stays.
TEST_F(FeedTest, ClearingASourceLeavesTheOthersAndCountsTheHistoryOnly) {
    feed.setOwnKey(QStringLiteral("OWN"));
    add(QStringLiteral("own"));
    add(QStringLiteral("seven"), {}, QStringLiteral("K7"));
    feed.history().addPending(message(QStringLiteral("queued own")));
    feed.history().addPending(message(QStringLiteral("queued seven"), QStringLiteral("K7")));
    EXPECT_EQ(feed.clearSource(QStringLiteral("K7")), 1);
    EXPECT_EQ(contents(feed.messages()), QStringList{"own"});
    EXPECT_EQ(contents(feed.pendingMessages()), QStringList{"queued own"});
    // No key clears every source, the queue as well.
    EXPECT_EQ(feed.clearSource(std::nullopt), 1);
    EXPECT_TRUE(feed.pendingMessages().isEmpty());
}

} // namespace
