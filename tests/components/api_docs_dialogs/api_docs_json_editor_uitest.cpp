/*
 * Tests the JSON editor as a live widget: key presses, pastes, undo, focus moves and line spacing.
 * Each test builds an EditorWindow, puts text and selection in place with set where it needs them,
 * sends real events and reads back text and caret.
 */
#include "components/api_docs_dialogs/api_docs_dialog_controls.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// An editor with a line edit after it, so that a focus move would have somewhere to go.
struct EditorWindow {
    // The window is shown and made active because hasFocus is true only inside the active window;
    // the focus tests depend on it.
    EditorWindow() {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(editor);
        column->addWidget(next);
        window.show();
        editor->setFocus();
        QApplication::setActiveWindow(&window);
    }
    // Replacing the whole text also clears the undo history, so a later undo reaches back no
    // further than this call. The first setPosition moves anchor and caret together, the second
    // leaves the anchor and stretches the selection; equal positions give a bare caret.
    void set(const QString& text, int start, int end) {
        editor->setPlainText(text);
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }
    QString text() const { return editor->toPlainText(); }
    int caret() const { return editor->textCursor().position(); }

    // Declared first because the two widgets below take it as parent when they are built. It owns
    // and deletes them, and their order of creation gives the tab order from editor to line edit.
    QWidget window;
    ApiDocsJsonEditor* editor = new ApiDocsJsonEditor(&window);
    QLineEdit* next = new QLineEdit(&window);
};

TEST(JsonEditor, TypingPairsAndStepsOver) {
    EditorWindow w;
    // Step by step: { gives {}, the quote gives {""}, and a lands between the quotes, leaving the
    // caret at 3 with both closers after it.
    QTest::keyClicks(w.editor, QStringLiteral("{\"a"));
    EXPECT_EQ(w.text(), QStringLiteral("{\"a\"}"));
    EXPECT_EQ(w.caret(), 3);
    // The first quote steps over the closer that is already there; the bracket then brings its
    // own, which the next keys step over in turn.
    QTest::keyClicks(w.editor, QStringLiteral("\": [1"));
    EXPECT_EQ(w.text(), QStringLiteral("{\"a\": [1]}"));
    QTest::keyClicks(w.editor, QStringLiteral("]}"));
    EXPECT_EQ(w.text(), QStringLiteral("{\"a\": [1]}"));
    EXPECT_EQ(w.caret(), w.text().size());
    // One undo takes the last pair away as it came.
    w.set(QString(), 0, 0);
    QTest::keyClicks(w.editor, QStringLiteral("["));
    w.editor->undo();
    EXPECT_EQ(w.text(), QString());
}

TEST(JsonEditor, TypingOverASelectionReplacesItWithoutACloser) {
    EditorWindow w;
    w.set(QStringLiteral("abc"), 0, 3);
    QTest::keyClicks(w.editor, QStringLiteral("{"));
    EXPECT_EQ(w.text(), QStringLiteral("{"));
}

TEST(JsonEditor, PastesAreTakenAsTheyAre) {
    EditorWindow w;
    // The paste is one character longer than the selection it replaces.
    w.set(QStringLiteral("ab"), 0, 2);
    QApplication::clipboard()->setText(QStringLiteral("[12"));
    w.editor->paste();
    EXPECT_EQ(w.text(), QStringLiteral("[12"));
    w.set(QStringLiteral("x"), 1, 1);
    QApplication::clipboard()->setText(QStringLiteral("{}"));
    w.editor->paste();
    EXPECT_EQ(w.text(), QStringLiteral("x{}"));
    // A single opener pasted at the caret is the same edit as typing it.
    w.set(QString(), 0, 0);
    QApplication::clipboard()->setText(QStringLiteral("["));
    w.editor->paste();
    EXPECT_EQ(w.text(), QStringLiteral("[]"));
}

// Both keys insert two spaces; Shift+Tab does not take indentation away. The first Tab replaces
// the selected {}, so a{}b becomes a, two spaces, b with the caret at 3.
TEST(JsonEditor, TabAndShiftTabIndentAndKeepTheFocusHeldDownToo) {
    EditorWindow w;
    w.set(QStringLiteral("a{}b"), 1, 3);
    QTest::keyClick(w.editor, Qt::Key_Tab);
    EXPECT_EQ(w.text(), QStringLiteral("a  b"));
    EXPECT_EQ(w.caret(), 3);
    QTest::keyClick(w.editor, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(w.text(), QStringLiteral("a    b"));
    // A held key's repeats.
    for (int i = 0; i < 3; ++i) {
        // The last argument marks the event as an auto-repeat, which keyClick cannot do, so the
        // event is built and sent by hand.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), true);
        QApplication::sendEvent(w.editor, &repeat);
    }
    // Four spaces from the two clicks and two from each of the three repeats make ten.
    EXPECT_EQ(w.text(), QStringLiteral("a") + QString(10, u' ') + QStringLiteral("b"));
    EXPECT_TRUE(w.editor->hasFocus());
    EXPECT_FALSE(w.next->hasFocus());
}

// Ctrl+Tab is the way out, Ctrl+Shift+Tab the way back, and the editor says so with the key that
// saves.
TEST(JsonEditor, ControlTabMovesTheFocusOnAndBack) {
    EditorWindow w;
    w.set(QStringLiteral("{}"), 1, 1);
    QTest::keyClick(w.editor, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(w.next->hasFocus());
    // Goes back from the line edit by the ordinary focus chain, so the editor has the focus again
    // for the second half.
    QTest::keyClick(w.next, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(w.editor->hasFocus());
    // Shift+Tab reaches a widget as Key_Backtab, so the way back is sent as that key with both
    // modifiers.
    QTest::keyClick(w.editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(w.editor->hasFocus());
    EXPECT_EQ(w.text(), QStringLiteral("{}"));
    const QString said = w.editor->accessibleDescription();
    for (const char* keys : {"Ctrl+Tab", "Ctrl+Shift+Tab", "Ctrl+Enter"}) {
        EXPECT_TRUE(said.contains(QString::fromLatin1(keys))) << keys << ": " << said.toStdString();
    }
}

TEST(JsonEditor, DeletingAndOtherKeysPassUnchanged) {
    EditorWindow w;
    w.set(QStringLiteral("{}"), 1, 1);
    // Backspace inside an empty pair removes the opener alone; the closer stays.
    QTest::keyClick(w.editor, Qt::Key_Backspace);
    EXPECT_EQ(w.text(), QStringLiteral("}"));
    QTest::keyClicks(w.editor, QStringLiteral("x"));
    EXPECT_EQ(w.text(), QStringLiteral("x}"));
    // Return adds a bare line break, with no indentation and no splitting of the pair.
    QTest::keyClick(w.editor, Qt::Key_Return);
    EXPECT_EQ(w.text(), QStringLiteral("x\n}"));
}

TEST(JsonEditor, LinesStandApartByTheLineHeightWhateverMadeThem) {
    EditorWindow w;
    // Each line of the text is a block of its own, so the tops of the blocks in the layout are the
    // tops of the lines.
    const auto lineTops = [&] {
        QList<int> tops;
        for (QTextBlock b = w.editor->document()->begin(); b.isValid(); b = b.next()) {
            tops << qRound(w.editor->document()->documentLayout()->blockBoundingRect(b).top());
        }
        return tops;
    };
    // 1.45 times the 13 px font size, not times the font's own (taller) line.
    const int step = 19;
    EXPECT_EQ(w.editor->font().pixelSize(), 13);
    EXPECT_EQ(w.editor->lineStep(), step);
    // A text set whole, a line typed and lines pasted.
    w.set(QStringLiteral("{\n  \"a\": 1\n}"), 1, 1);
    QTest::keyClick(w.editor, Qt::Key_Return);
    QApplication::clipboard()->setText(QStringLiteral("\"b\": 2,\n\"c\": 3,"));
    w.editor->paste();
    // Three lines from the set text, one more from Return and one more from the line break inside
    // the paste.
    ASSERT_EQ(w.editor->document()->blockCount(), 5);
    const QList<int> tops = lineTops();
    for (qsizetype i = 1; i < tops.size(); ++i) {
        EXPECT_NEAR(tops[i] - tops[i - 1], step, 1) << "line " << i;
    }
    // Undo takes the typing away, never the spacing alone.
    w.editor->undo();
    w.editor->undo();
    EXPECT_EQ(w.text(), QStringLiteral("{\n  \"a\": 1\n}"));
    EXPECT_FALSE(w.editor->document()->isUndoAvailable());
    EXPECT_NEAR(lineTops()[1] - lineTops()[0], step, 1);
}

TEST(JsonEditor, EditsAtTheEndOfALargeTemplate) {
    EditorWindow w;
    QString big = QStringLiteral("{\n");
    while (big.size() < 300 * 1024) {
        // The current length goes into the field name, and as it grows with each round the names
        // never repeat.
        big += QStringLiteral("  \"field%1\": {\"value\": [1, 2, 3], \"name\": \"text\"},\n").arg(big.size());
    }
    big += QStringLiteral("  \"last\": ");
    w.set(big, big.size(), big.size());
    // The closers are added although the object around them is still open, so pairing looks at the
    // caret and not at whether the document is complete.
    QTest::keyClicks(w.editor, QStringLiteral("[\"x"));
    EXPECT_TRUE(w.text().endsWith(QStringLiteral("\"last\": [\"x\"]")));
}

} // namespace
