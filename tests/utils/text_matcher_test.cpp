// The console's one search: occurrences found in lower case and given back as ranges of the
// original text, also where lower case is longer than the character.
#include "utils/text_matcher.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(TextMatcher, RangesAreOfTheOriginalText) {
    struct Case {
        const char* text;
        const char* find;
        QList<TextMatch> ranges;
    };
    const Case cases[] = {
        {"abab xAb", " AB ", {{0, 2}, {2, 2}, {6, 2}}},
        {"aaaa", "aa", {{0, 2}, {2, 2}}},
        {"Привет, ПРИВЕТ", "привет", {{0, 6}, {8, 6}}},
        // "İ" lower-cases to two units: the ranges after it do not drift.
        {"İSTANBUL İzmir", "i", {{0, 1}, {9, 1}, {12, 1}}},
        {"xİzmir", "zm", {{2, 2}}},
        {"İSTANBUL", "i\u0307s", {{0, 2}}},
        {"STRAẞE strasse", "straße", {{0, 6}}},
        {"anything", "   ", {}},
        {"", "a", {}},
    };
    for (const auto& c : cases) {
        const TextMatcher matcher(QString::fromUtf8(c.find));
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(matcher.find(text), c.ranges) << c.text << " / " << c.find;
        EXPECT_EQ(matcher.count(FoldedText(text)), c.ranges.size()) << c.text;
        EXPECT_EQ(matcher.contains(FoldedText(text)), !c.ranges.isEmpty()) << c.text;
    }
}

TEST(TextMatcher, EveryRangeLiesInsideTheText) {
    const QString text = QStringLiteral("İİİ aİb İ");
    for (const char* find : {"i", "\u0307", "i\u0307", "b", "a"}) {
        for (const TextMatch& m : TextMatcher(QString::fromUtf8(find)).find(text)) {
            EXPECT_GE(m.start, 0);
            EXPECT_GT(m.length, 0);
            EXPECT_LE(m.start + m.length, text.size()) << find;
        }
    }
}

} // namespace
