// Find in the console's messages: every occurrence counts, over the shown messages only, and the
// current match wraps around.
#include "models/message_find.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

class FindTest : public ::testing::Test {
protected:
    void add(const QString& content, std::optional<QString> module = {}) {
        Message::Fields f;
        f.msg = Json(content.toStdString());
        f.module = std::move(module);
        feed.history().addNewest(Message::create(std::move(f)));
    }
    // Passing no active key searches the messages of all sources.
    void setFind(const QString& text) { find.setQuery(text, feed, std::nullopt); }
    static QStringList contents(const QList<MessagePtr>& list) {
        QStringList out;
        for (const auto& m : list) {
            out << m->displayContent();
        }
        return out;
    }

    MessageFeed feed{500, 500, MessageHistory::kNoByteBudget};
    MessageFind find;
};

// Matches hold one entry per occurrence, so a message repeats, and newer messages come first. " AB
// " is trimmed and found three times in "abab xAb" and once in "aba". Occurrences do not overlap:
// "aaaa" holds "aa" twice, not three times. Text is compared in lower case only, so "ẞ" equals "ß"
// but "straße" does not find "strasse".
TEST_F(FindTest, FindCountsEveryOccurrenceOverTheFilteredList) {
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
        // The filter goes first because setQuery is handed the feed and collects its matches from
        // what the feed then shows.
        feed.setModuleFilter(QString::fromUtf8(c.filter));
        setFind(QString::fromUtf8(c.find));
        EXPECT_EQ(contents(find.matches()), c.matches) << c.filter << " / " << c.find;
        // A new query starts at its first match, and -1 stands for no match at all.
        EXPECT_EQ(find.currentIndex(), c.matches.isEmpty() ? -1 : 0) << c.find;
    }
}

TEST_F(FindTest, NavigationWrapsAround) {
    add(QStringLiteral("x x x"));
    // With no matches there is nothing to step to: both calls return false and the index stays at
    // -1.
    EXPECT_FALSE(find.goToNext());
    EXPECT_FALSE(find.goToPrevious());
    EXPECT_EQ(find.currentIndex(), -1);
    setFind(QStringLiteral("x"));
    // The query starts at index 0 of three matches, so one step back wraps to 2. The three later
    // steps run 1, 2 and back to 0.
    find.goToPrevious();
    EXPECT_EQ(find.currentIndex(), 2);
    EXPECT_TRUE(find.goToNext());
    EXPECT_EQ(find.currentIndex(), 0);
    find.goToNext();
    find.goToNext();
    find.goToNext();
    EXPECT_EQ(find.currentIndex(), 0);
}

TEST_F(FindTest, ThePanelResetsTheFindWhenClosed) {
    add(QStringLiteral("x"));
    find.openPanel();
    EXPECT_TRUE(find.isPanelOpen());
    setFind(QStringLiteral("x"));
    // Closing drops the query and its matches along with the panel, so opening it again does not
    // bring back an old search.
    find.closePanel();
    EXPECT_FALSE(find.isPanelOpen());
    EXPECT_TRUE(find.query().isEmpty());
    EXPECT_TRUE(find.matches().isEmpty());
    EXPECT_EQ(find.currentIndex(), -1);
}

TEST_F(FindTest, OnlyTheActiveSourceIsSearchedAndAnEmptyTextFindsNothing) {
    // Built by hand because add() has no parameter for a key.
    Message::Fields f;
    f.msg = Json("err theirs");
    f.key = QStringLiteral("K7");
    feed.history().addNewest(Message::create(std::move(f)));
    add(QStringLiteral("err mine"));
    // The feed has no own key here, so the keyless message counts under the empty key and
    // QString() selects it alone.
    find.setQuery(QStringLiteral("err"), feed, QString());
    EXPECT_EQ(contents(find.matches()), QStringList{"err mine"});
    // The text is unchanged and only the active key differs, so the matches must be collected anew
    // and not kept because the query is equal.
    find.setQuery(QStringLiteral("err"), feed, QStringLiteral("K7"));
    EXPECT_EQ(contents(find.matches()), QStringList{"err theirs"});
    EXPECT_TRUE(find.hasNeedle());
    find.setQuery(QStringLiteral(" \t"), feed, std::nullopt);
    EXPECT_FALSE(find.hasNeedle());
    EXPECT_TRUE(find.matches().isEmpty());
    EXPECT_EQ(find.currentIndex(), -1);
}

} // namespace
