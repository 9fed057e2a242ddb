/*
 * Runs JsRegex over patterns and texts and compares the outcome, Found, NotFound or Failed, with a
 * fixed expectation. The first tests pin the matching rules to ECMAScript's. The later ones check
 * that costly searches give up in bounded time, that the pattern length has a limit, and that
 * equal patterns share a compiled one. Failed stands both for a pattern that did not compile and
 * for a search that was given up, so it never means that the text does not match.
 */
#include "platform/regex/js_regex.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using velmora::JsRegex;

namespace {

using R = JsRegex::Result;

// Both strings are UTF-16 literals, so U+1F600 arrives as two code units. Their length is measured
// up to the terminating null, so a case cannot contain U+0000.
struct OracleCase {
    const char16_t* pattern;
    const char16_t* text;
    bool found; // what new RegExp(pattern).test(text) gives in Node 20
};

// Many rows sit where Perl-style engines and ECMAScript part ways. "$" must not match before a
// final newline, "[]" matches nothing and "[^]" anything, and "\\1" for a group that took no part
// matches the empty string, so "(a)|\\1b" finds "b". There is no u flag: "^.$" fails on U+1F600
// while "^..$" matches its two halves.
TEST(JsRegex, AgreesWithEcmascript) {
    const QString email = QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$");
    // The last alternative, 1?\d?\d, admits a leading zero, so "01" passes. For "256" the first
    // two alternatives fail on the 6, the last takes only "25", and the dot that must follow is
    // not there.
    const QString ipv4 =
        QStringLiteral("^((25[0-5]|2[0-4]\\d|1?\\d?\\d)\\.){3}(25[0-5]|2[0-4]\\d|1?\\d?\\d)$");
    const OracleCase cases[] = {
        {u"abc$", u"abc\n", false},
        {u"^abc", u"x\nabc", false},
        {u"\\d+", u"\u0663", false},
        {u"\\s", u"\u00a0", true},
        {u"\\S", u"\u00a0", false},
        {u"\\s", u"\ufeff", true},
        {u"[\\s]", u"\u2003", true},
        {u"[\\S]", u"a", true},
        {u"a.c", u"a\nc", false},
        {u"a.c", u"a\rc", false},
        {u"a.c", u"a\u2028c", false},
        {u"a.c", u"a\u00e9c", true},
        {u"[]", u"a", false},
        {u"[^]", u"\n", true},
        {u"^.$", u"\U0001F600", false},
        {u"^..$", u"\U0001F600", true},
        {u"\\u0041", u"A", true},
        {u"\\x41", u"A", true},
        {u"\\e", u"e", true},
        {u"\\a", u"a", true},
        {u"\\p{L}", u"p{L}", true},
        {u"\\v", u"\u000b", true},
        {u"\\h", u"h", true},
        {u"\\Qa", u"Qa", true},
        {u"\\z", u"z", true},
        {u"(a)|\\1b", u"b", true},
        {u"(?<=ab)c", u"abc", true},
        {u"(?<!a)c", u"ac", false},
        {u"(?<n>x)\\k<n>", u"xx", true},
        {u"\\bfoo\\b", u"a foo b", true},
        {u"a{2}", u"aa", true},
        {u"a{,2}", u"a{,2}", true},
        {u"a{", u"a{", true},
        {u"x*", u"", true},
        {u"[a-z]+", u"ABC", false},
        {u"^\\w+$", u"\u00e9", false},
        {u"[\\]]", u"]", true},
        {u"\\/", u"/", true},
        {u"\\cJ", u"\n", true},
        {u"^https?://[^\\s]+$", u"HTTP://x", false},
    };
    for (const auto& c : cases) {
        const QString pattern = QStringView(c.pattern).toString();
        EXPECT_EQ(JsRegex(pattern).search(QStringView(c.text).toString()), c.found ? R::Found : R::NotFound)
            << pattern.toStdString();
    }
    // The pattern member is a reference, so the two strings above must outlive this array.
    const struct {
        const QString& pattern;
        const char16_t* text;
        bool found;
    } formats[] = {
        {email, u"a@b.c", true}, {email, u"a@b.c\n", false}, {email, u"a\u00a0b@c.d", false},
        {email, u"a@bc", false}, {ipv4, u"01.2.3.4", true},  {ipv4, u"256.1.1.1", false},
    };
    for (const auto& c : formats) {
        EXPECT_EQ(JsRegex(c.pattern).search(QStringView(c.text).toString()), c.found ? R::Found : R::NotFound)
            << QStringView(c.text).toString().toStdString();
    }
}

// The last pattern is legal ECMAScript, but its lookbehind has no fixed length, and the class is
// expected to refuse it like the malformed ones.
TEST(JsRegex, InvalidPatternsFail) {
    for (const char* p : {"[", "(", "a)", "*a", "(?<=a+)b"}) {
        const JsRegex re(QString::fromUtf8(p));
        EXPECT_FALSE(re.isValid()) << p;
        // An unusable pattern must answer Failed and not NotFound, or a caller would take it for a
        // text that was really searched.
        EXPECT_EQ(re.search(u"ab"), R::Failed) << p;
    }
}

TEST(JsRegex, RunawayBacktrackingEndsQuickly) {
    // The closing "!" keeps the anchored patterns below from matching, which forces the engine to
    // try every other way of dividing the letters.
    const QString longA = QString(30000, u'a') + u'!';
    QElapsedTimer timer;
    timer.start();
    // A run of n letters can be divided among the repeats of (a+)+ in 2^(n-1) ways: 8 for four
    // letters, hopeless for 30000.
    EXPECT_EQ(JsRegex(QStringLiteral("^(a+)+$")).search(longA), R::Failed);
    // This one must still get a real answer, although the group repeats over 200000 letters.
    EXPECT_EQ(JsRegex(QStringLiteral("(a|b)*c")).search(QString(200000, u'a')), R::NotFound);
    EXPECT_EQ(JsRegex(QStringLiteral("^(?:a|a)*$")).search(longA), R::Failed);
    EXPECT_LT(timer.elapsed(), 5000);
}

// Texts built so that each starting position stays under any per-start limit: only a budget over
// the whole search ends these early, whatever the text's length.
TEST(JsRegex, CatastrophicPatternsEndWithinOneBudgetPerSearch) {
    // Appends whole pieces until the size is reached, so the text can run over by less than one
    // piece: 19 characters repeated for 43008 give 43016. The piece must not be empty, or the loop
    // would not end.
    const auto repeated = [](const QString& piece, qsizetype size) {
        QString text;
        while (text.size() < size) {
            text += piece;
        }
        return text;
    };
    // 18 letters divide into groups in 2^17 = 131072 ways. The "!" ends that work, and the next
    // run starts it again.
    const QString runs = QString(18, u'a') + u'!';
    const struct {
        const char* pattern;
        QString text;
    } cases[] = {
        {"(a+)+$", repeated(runs, 42 * 1024)},
        {"(a+)+$", repeated(runs, 1024 * 1024)},
        {"(a|aa)+$", repeated(QString(24, u'a') + u'!', 1024 * 1024)},
        {"(a*)*b", repeated(runs, 1024 * 1024)},
        {"a*a*a*a*a*b", QString(1024 * 1024, u'a')},
        {"(\\w+\\s?)+$", repeated(QStringLiteral("word word word word word word!"), 1024 * 1024)},
    };
    for (const auto& c : cases) {
        QElapsedTimer timer;
        timer.start();
        // None of these texts contains a match, but proving it would take too long, so the
        // expected answer is Failed, not NotFound.
        EXPECT_EQ(JsRegex(QString::fromUtf8(c.pattern)).search(c.text), R::Failed) << c.pattern;
        // The budget is tens of milliseconds in an optimised build; this leaves room for sanitizers.
        EXPECT_LT(timer.elapsed(), 3000) << c.pattern << " on " << c.text.size() << " characters";
    }
}

// The counterpart of the test above: the budget must not cut short plain searches over a million
// characters, nor refuse a pattern for its shape alone. (a+)+$ gets a true answer on short texts;
// in "aaaa!aaaa" the match is the second run.
TEST(JsRegex, SearchesWithinTheBudgetKeepTheirAnswers) {
    const QString letters(1024 * 1024, u'a');
    EXPECT_EQ(JsRegex(QStringLiteral("^[a-z]+$")).search(letters), R::Found);
    EXPECT_EQ(JsRegex(QStringLiteral("b")).search(letters), R::NotFound);
    EXPECT_EQ(JsRegex(QStringLiteral("a$")).search(letters), R::Found);
    EXPECT_EQ(JsRegex(QStringLiteral("(a+)+$")).search(QStringLiteral("aaaa!aaaa")), R::Found);
    EXPECT_EQ(JsRegex(QStringLiteral("(a+)+$")).search(QStringLiteral("aaaa!")), R::NotFound);
}

// The limit is inclusive: exactly kMaxPatternLength letters compile, one more does not.
TEST(JsRegex, OverlongPatternsAreInvalid) {
    const JsRegex re(QString(JsRegex::kMaxPatternLength + 1, u'a'));
    EXPECT_FALSE(re.isValid());
    EXPECT_EQ(re.search(u"a"), R::Failed);
    EXPECT_TRUE(JsRegex(QString(JsRegex::kMaxPatternLength, u'a')).isValid());
}

// A lone 0xD800 is not well-formed UTF-16, yet the dot must take it as one unit instead of the
// search failing on the text.
TEST(JsRegex, LoneSurrogatesAreOrdinaryCodeUnits) {
    const QString text = QString(QChar(0xD800)) + u'x';
    EXPECT_EQ(JsRegex(QStringLiteral("^.x$")).search(text), R::Found);
}

TEST(JsRegex, CacheGivesTheSameCompiledPattern) {
    const auto a = JsRegex::cached(QStringLiteral("a+"));
    EXPECT_EQ(a, JsRegex::cached(QStringLiteral("a+")));
    EXPECT_EQ(a->search(u"baa"), R::Found);
}

} // namespace
