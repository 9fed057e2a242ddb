/*
 * Checks the rules by which the JSON editor completes brackets and quotes, on plain values and
 * without a widget. formatEditUpdate gets the value before an edit and the one the edit would
 * produce, and returns the value to use: the proposed one, one with a closer added, or the old
 * text with the caret moved on. extractInsertedText decides what counts as an insertion and is
 * tested by itself at the end.
 */
#include "components/api_docs_dialogs/api_docs_json_editor_formatter.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Start and end are the same, which makes a bare caret; cases with a selection spell out the three
// fields instead.
JsonEditorValue at(const QString& text, int caret) {
    return {text, caret, caret};
}

struct Case {
    // Printed when a case fails, since the loop's one check does not tell the cases apart.
    const char* name;
    JsonEditorValue before;
    JsonEditorValue proposed;
    JsonEditorValue expected;
};

// Being a QString, it lets the table join pieces with +, as in "a" + q + "b"; two plain literals
// could not be added.
const QString q = QStringLiteral("\"");

TEST(JsonEditorFormatter, PairsStepsOverAndLetsEverythingElseThrough) {
    // One typed character at a bare caret is what triggers a change. Typing } in {} at caret 1
    // proposes {}} with caret 2; as the next character is already }, the result is {} with caret
    // 2. In [} a typed ] meets a different closer and is inserted.
    const Case cases[] = {
        {"brace into empty", at("", 0), at("{", 1), at("{}", 1)},
        {"bracket into empty", at("", 0), at("[", 1), at("[]", 1)},
        {"parenthesis into empty", at("", 0), at("(", 1), at("()", 1)},
        {"quote into empty", at("", 0), at(q, 1), at(q + q, 1)},
        {"closing brace before a brace steps over", at("{}", 1), at("{}}", 2), at("{}", 2)},
        {"closing bracket before a bracket steps over", at("[]", 1), at("[]]", 2), at("[]", 2)},
        {"quote before a quote steps over", at(q + q, 1), at(q + q + q, 2), at(q + q, 2)},
        {"quote elsewhere pairs", at("ab", 1), at("a" + q + "b", 2), at("a" + q + q + "b", 2)},
        {"closer at the end is inserted", at("{", 1), at("{}", 2), at("{}", 2)},
        {"closer before another character is inserted", at("{a", 1), at("{}a", 2), at("{}a", 2)},
        {"closer before another closer is inserted", at("[}", 1), at("[]}", 2), at("[]}", 2)},
        {"plain character", at("{}", 1), at("{a}", 2), at("{a}", 2)},
        {"opener over a selection replaces it alone", {"abc", 0, 3}, at("{", 1), at("{", 1)},
        {"opener over one selected character", {"a", 0, 1}, at("{", 1), at("{", 1)},
        {"paste of two characters at the caret", at("x", 1), at("x{}", 3), at("x{}", 3)},
        {"paste of a longer text", at("", 0), at("{\"a\": 1}", 8), at("{\"a\": 1}", 8)},
        // The paste is one character longer than the selection it replaces: it is no typing.
        {"paste of N+1 over N characters", {"ab", 0, 2}, at("[12", 3), at("[12", 3)},
        {"paste of N+1 over N beginning with a closer", {"}}", 0, 2}, at("}}}", 3), at("}}}", 3)},
        {"one-character paste at the caret is typing", at("a", 1), at("a[", 2), at("a[]", 2)},
        {"deletion", at("{}", 1), at("}", 0), at("}", 0)},
        {"deletion of a selection", {"{abc}", 1, 4}, at("{}", 1), at("{}", 1)},
        {"invalid old selection", at("a", -1), at("a{", 2), at("a{", 2)},
        // Same length plus one, but not an insertion at the caret.
        {"change away from the caret", at("ab", 0), at("ab{", 3), at("ab{", 3)},
        {"surrogate pair is two units, not one character", at("", 0), at(QString::fromUtf8("😀"), 2),
         at(QString::fromUtf8("😀"), 2)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApiDocsJsonEditorFormatter::formatEditUpdate(c.before, c.proposed), c.expected) << c.name;
    }
}

TEST(JsonEditorFormatter, InsertedTextIsOnlyAnInsertionAtACollapsedCaret) {
    // The text grew by two and the caret moved from 1 to 3, so the inserted part is what lies
    // between: "bb". Longer insertions are thus reported as well, although formatEditUpdate adds
    // no closer for them.
    EXPECT_EQ(ApiDocsJsonEditorFormatter::extractInsertedText(at("ac", 1), at("abbc", 3)),
              QStringLiteral("bb"));
    // The remaining three are no insertions: the text got shorter, a selection was replaced, and
    // the old caret 5 lies beyond the two characters of the text.
    EXPECT_EQ(ApiDocsJsonEditorFormatter::extractInsertedText(at("abc", 1), at("ab", 1)), std::nullopt);
    EXPECT_EQ(ApiDocsJsonEditorFormatter::extractInsertedText({"ab", 0, 2}, at("[12", 3)), std::nullopt);
    EXPECT_EQ(ApiDocsJsonEditorFormatter::extractInsertedText(at("ab", 5), at("abc", 3)), std::nullopt);
}

} // namespace
