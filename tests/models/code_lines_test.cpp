// The flat line model of the JSON tree: the lines, folding, the depth marker, the nesting attack,
// the search that opens folded containers, and the fallbacks.
#include "models/code_lines.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Turns the lines back into indented text, two spaces per depth, so that one comparison covers
// both the text and the depth of every line.
QStringList texts(const CodeLines& lines) {
    QStringList out;
    for (const auto& l : lines.lines) {
        out << QString(l.depth * 2, u' ') + l.text;
    }
    return out;
}

TEST(JsonTreeLines, LinesOfATree) {
    const JsonTreeDocument doc(QStringLiteral(R"({"a": 1e2, "b": [true, null, "x\"y"], "c": {}, "d": []})"));
    ASSERT_TRUE(doc.isTree());
    // Values are written from the parsed tree and not copied from the source, which is why 1e2
    // comes out as 100.0 and the quote is escaped anew.
    EXPECT_EQ(texts(doc.lines({})),
              (QStringList{"{", "  \"a\": 100.0", "  \"b\": [", "    true", "    null", "    \"x\\\"y\"",
                           "  ]", "  \"c\": {}", "  \"d\": []", "}"}));
    const CodeLines lines = doc.lines({});
    EXPECT_EQ(lines.togglePaths, (std::vector<QString>{"$", "$.b"}));
    // The toggle is an index into togglePaths: the line that opens b holds 1, which leads to $.b.
    EXPECT_EQ(lines.lines[2].toggle, 1);
    EXPECT_EQ(lines.lines[7].toggle, -1); // an empty container does not fold

    // The argument is the set of folded paths. A folded container shrinks to one line with its
    // item count, and its closing line goes with it.
    EXPECT_EQ(texts(doc.lines({QStringLiteral("$.b")}))[2], QStringLiteral("  \"b\": [  …  3 элемента  ]"));
    EXPECT_EQ(texts(doc.lines({QStringLiteral("$")})), QStringList{"{  …  4 поля  }"});
    EXPECT_EQ(doc.containerPaths(), (QSet<QString>{"$", "$.b"}));
}

TEST(JsonTreeLines, CountedNouns) {
    // The Russian form follows the last digit, except that 11 to 14 take the plural of many. So 22
    // goes with 2, but 112 ends in 12 and goes with 5.
    const std::pair<int, const char*> objects[] = {{1, "поле"},   {2, "поля"},   {5, "полей"},
                                                   {11, "полей"}, {12, "полей"}, {21, "поле"},
                                                   {22, "поля"},  {25, "полей"}, {112, "полей"}};
    for (const auto& [n, noun] : objects) {
        EXPECT_EQ(countedNoun(n, true), QString::fromUtf8(noun)) << n;
    }
    EXPECT_EQ(countedNoun(22, false), QStringLiteral("элемента"));
    EXPECT_EQ(countedNoun(112, false), QStringLiteral("элементов"));
}

TEST(JsonTreeLines, DeepNodesAreOneMarkerAndAnAttackIsHarmless) {
    // 61 nested arrays: the innermost item is at depth 61.
    const QString deep = QString(61, u'[') + u'7' + QString(61, u']');
    const CodeLines lines = JsonTreeDocument(deep).lines({});
    // 61 opening lines, one marker in place of the 7, and 61 closing lines.
    ASSERT_EQ(lines.lines.size(), 61u * 2 + 1);
    EXPECT_EQ(lines.lines[61].text, QStringLiteral("…"));
    EXPECT_EQ(lines.lines[61].depth, 61);

    // In an object the marker replaces the value alone, so the key can still be read.
    const QString key = QStringLiteral(R"({"k":)").repeated(61) + u'1' + QString(61, u'}');
    EXPECT_EQ(JsonTreeDocument(key).lines({}).lines[61].text, QStringLiteral("\"k\": …"));

    // The longest text the tree takes, nested as deep as it goes.
    const qsizetype half = JsonTreeDocument::kMaxParseLength / 2;
    // Filling the length limit with brackets nests far deeper than the tree keeps. The lines, the
    // paths and the search must all work on the cut tree, whose size is set by the depth limit and
    // not by the text: again 61 containers and 123 lines.
    const QString attack = QString(half, u'[') + QString(half, u']');
    const JsonTreeDocument doc(attack);
    ASSERT_TRUE(doc.isTree());
    EXPECT_FALSE(doc.tooLarge());
    EXPECT_EQ(doc.lines({}).lines.size(), 61u * 2 + 1);
    EXPECT_EQ(doc.containerPaths().size(), 61);
    EXPECT_TRUE(doc.pathsToOpen({QStringLiteral("$")}, TextMatcher(QStringLiteral("x"))).isEmpty());

    // The limit counts raw characters. One trailing blank leaves the JSON value as it was, yet
    // pushes the text over, and then no tree is built.
    const JsonTreeDocument over(attack + u' ');
    EXPECT_TRUE(over.tooLarge());
    EXPECT_FALSE(over.isTree());
}

// Within the depth limit the tree holds exactly the library's reading of the text; one level
// deeper the innermost values become markers.
TEST(JsonTreeLines, TheTreeReadsEveryShapeAsTheLibraryDoes) {
    // An object with 301 keys, to cover one much wider than the other cases.
    QString manyKeys = QStringLiteral("{");
    for (int i = 0; i < 300; ++i) {
        manyKeys += QStringLiteral(R"("k%1": %1, )").arg(i);
    }
    manyKeys += QStringLiteral(R"("last": {}})");
    const QString atLimit =
        QString(JsonTreeDocument::kMaxDepth, u'[') + u'7' + QString(JsonTreeDocument::kMaxDepth, u']');
    // The texts cover what a separate reader could easily get differently: empty containers,
    // repeated keys, integers just outside the 64-bit ranges, negative zero, surrogate pairs,
    // non-Latin keys, a bare string and nesting right at the limit.
    const QString texts[] = {
        manyKeys,
        QStringLiteral(R"({"a": {}, "b": [], "c": [{}, [], {"d": {}}]})"),
        QStringLiteral(R"({"x": 1, "y": 2, "x": 3, "z": {"q": 1, "q": [2]}})"),
        QStringLiteral(
            R"([18446744073709551615, 18446744073709551616, -9223372036854775809, 1.5e300, -0, 0.1])"),
        QStringLiteral(R"({"text": "a\u00e9\ud83d\ude00\n\"", "ключ": "значение"})"),
        QStringLiteral("  \"just a string\"  "),
        atLimit,
    };
    for (const QString& text : texts) {
        const std::shared_ptr<const Json> tree = parseJsonForTree(text);
        ASSERT_TRUE(tree) << text.left(80).toStdString();
        const std::string utf8 = text.toStdString();
        EXPECT_EQ(*tree, Json::parse(utf8)) << text.left(80).toStdString();
    }

    // One more array around the deepest accepted text. The comparison with the library no longer
    // applies, because the innermost 7 is not kept.
    const QString past = QStringLiteral("[") + atLimit + u']';
    const std::shared_ptr<const Json> tree = parseJsonForTree(past);
    ASSERT_TRUE(tree);
    const Json* innermost = tree.get();
    // Walks down through kMaxDepth + 1 arrays, all of which must still be real; the value inside
    // the last is the discarded marker. The pointer stays good because tree owns the nodes.
    for (int depth = 0; depth < JsonTreeDocument::kMaxDepth + 1; ++depth) {
        ASSERT_TRUE(innermost->is_array()) << depth;
        innermost = &(*innermost)[0];
    }
    EXPECT_TRUE(innermost->is_discarded());
    // Broken text gives a null result instead of a partial tree. The last one is well formed, but
    // 1e400 does not fit a double.
    for (const char* refused : {"{a}", "[1,]", "{\"a\" 1}", "[1] [2]", "[1e400]"}) {
        EXPECT_FALSE(parseJsonForTree(QString::fromUtf8(refused))) << refused;
    }
}

TEST(JsonTreeLines, FindOpensWhatHidesAMatch) {
    const JsonTreeDocument doc(
        QStringLiteral(R"({"outer": {"inner": {"needle": 1}}, "arr": {"list": [1]}})"));
    struct Case {
        QSet<QString> folded;
        const char* find;
        QSet<QString> open;
    };
    // The result holds just those folded paths that hide a match, not every ancestor of it.
    // Searching NEEDLE with a trailing blank still finds needle, so case and outer blanks do not
    // count. With nothing folded the result is empty although there is a match.
    const Case cases[] = {
        {{"$", "$.outer", "$.outer.inner"}, "NEEDLE ", {"$", "$.outer", "$.outer.inner"}},
        // Only its own key matches: the container stays folded, its parent opens.
        {{"$", "$.outer"}, "outer", {"$"}},
        {{"$.arr", "$.arr.list"}, "list", {"$.arr"}},
        {{"$.outer"}, "nothing", {}},
        {{}, "needle", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doc.pathsToOpen(c.folded, TextMatcher(QString::fromUtf8(c.find))), c.open) << c.find;
    }
}

TEST(JsonHelper, JsonLookingTexts) {
    // The check looks at the outer brackets and does not parse: {a} passes, [} fails because the
    // ends do not pair, and a single bracket cannot be both ends.
    const std::pair<const char*, bool> cases[] = {{"{}", true},    {" [1] ", true}, {"{", false},
                                                  {"[", false},    {"{a}", true},   {"[}", false},
                                                  {"text", false}, {"", false}};
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(JsonHelper::isJson(QString::fromUtf8(text)), json) << text;
    }
    // Text that looks like JSON is trimmed; other text keeps its blanks, as the next line shows.
    EXPECT_EQ(JsonHelper::formatContent(QStringLiteral("  {\"a\":1}\n")), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(JsonHelper::formatContent(QStringLiteral("  text ")), QStringLiteral("  text "));
    // Passing the bracket check is not enough for a tree: this text does not parse.
    EXPECT_FALSE(JsonTreeDocument(QStringLiteral("{a}")).isTree());
    EXPECT_EQ(highlightedJsonLines(QStringLiteral("  ")).lines.front().text, QStringLiteral("{}"));
}

// A long line of raw JSON keeps marks instead of runs; the runs made where it is painted are the
// ones the whole line would have had, wherever the piece starts: inside a string with a colon or
// an escaped quote, on a number, on a blank, at a mark and beside one.
TEST(HighlightedJson, ALongLineIsColouredWhereItIsPaintedAsAWholeWould) {
    QString text = QStringLiteral("{\"items\":[");
    // Grows well past the length from which colouring is left to painting. Each item has a colon
    // and an escaped quote inside a string, which a reader starting in the middle could mistake
    // for the end of a key or of the string.
    for (int i = 0; text.size() < 3 * kColouredOnPaintFrom; ++i) {
        text +=
            QStringLiteral("{\"id\": %1, \"note\": \"a:b \\\" %1\", \"ok\":true, \"n\":null, \"x\":-1.5e3},")
                .arg(i);
    }
    text += QStringLiteral("{}]}");
    const CodeLines whole = highlightedJsonLines(text);
    const CodeLines marked = highlightedJsonLines(text, true);
    ASSERT_EQ(marked.lines.size(), 1U);
    EXPECT_TRUE(marked.lines.front().runs.empty());
    EXPECT_EQ(marked.lines.front().text.constData(), text.constData()) << "the line shares the text";
    // The marks must cost less than a quarter of the memory the full runs take, otherwise leaving
    // the colouring to painting gains nothing.
    EXPECT_LT(codeLinesBytes(marked) * 4, codeLinesBytes(whole));
    // The runs' styles by character over a piece.
    const auto styles = [&](const std::vector<CodeRun>& runs, qsizetype from, qsizetype to) {
        // Each character gets a letter for its style, or a question mark where no run covers it.
        // Runs are clipped to the piece, so two lists that split the same colours differently
        // still compare equal.
        QString out(to - from, u'?');
        for (const CodeRun& run : runs) {
            for (qsizetype k = std::max(run.start, from); k < std::min(run.start + run.length, to); ++k) {
                out[k - from] = QChar(u'a' + int(run.style));
            }
        }
        return out;
    };
    // The starts lie at the beginning of the text, just before, on and after a mark, some marks
    // further in, and near the end. The longest piece spans two mark steps, so it also has to
    // colour across marks.
    for (const qsizetype from : {qsizetype(0), qsizetype(1), kColourMarkStep - 1, kColourMarkStep,
                                 kColourMarkStep + 7, 5 * kColourMarkStep + 13, text.size() - 100}) {
        for (const qsizetype length : {qsizetype(1), qsizetype(37), qsizetype(150), 2 * kColourMarkStep}) {
            // Pieces that would run past the end are cut to the text, which happens for the start
            // 100 characters before it.
            const qsizetype to = std::min(text.size(), from + length);
            EXPECT_EQ(styles(colouredRunsIn(marked.lines.front(), from, to), from, to),
                      styles(whole.lines.front().runs, from, to))
                << from << "+" << length;
        }
    }
    // Short lines and other views keep their runs.
    EXPECT_FALSE(highlightedJsonLines(QStringLiteral("{\"a\": 1}"), true).lines.front().runs.empty());
}

} // namespace
