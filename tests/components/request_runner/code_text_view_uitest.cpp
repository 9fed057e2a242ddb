// The runner's code view: how a body becomes lines (line ends, long lines broken only where no
// token is cut, decoding across the pieces it is read in), the text arriving off the UI thread
// complete and only the latest one, a view gone before its text is ready, and selecting, in it
// and in the JSON tree box.

#include "components/request_runner/code_text_view.h"
#include "components/request_runner/json_tree_box.h"
#include "support/event_loop.h"
#include "widgets/code_block.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

QByteArray times(char c, qsizetype n) {
    return QByteArray(n, c);
}

} // namespace

// Each case pairs an input with the exact text prepareCode must give, inserted line feeds
// included. The lengths bracket two thresholds: from about 1000 characters on, a line ends at the
// next place its syntax allows, and a run with no such place is cut at 4000. So 4500 x's come out
// as 4000, a line feed and 500.
TEST(CodeText, LinesAreBrokenOnlyWhereNoTokenIsCut) {
    // At 1100 characters the line is already long enough to be broken when the comma inside the
    // JSON string arrives. A break must then wait for the comma after the closing quote, which
    // shows that string state, escapes included, is followed.
    const QByteArray a = times('a', 1100);
    const struct {
        const char* name;
        QByteArray in;
        CodeSyntax syntax;
        QString out;
    } cases[] = {
        {"line ends", "a\r\nb\rc\n", CodeSyntax::plain, QStringLiteral("a\nb\rc\n")},
        {"empty", "", CodeSyntax::plain, QString()},
        {"malformed UTF-8", "x\xff", CodeSyntax::plain, QStringLiteral("x\uFFFD")},
        {"JSON: not inside a string", "[\"" + a + ",b\",1]", CodeSyntax::json,
         QString::fromLatin1("[\"" + a + ",b\",\n1]")},
        {"JSON: an escaped quote stays in the string", "[\"" + a + "\\\",b\",1]", CodeSyntax::json,
         QString::fromLatin1("[\"" + a + "\\\",b\",\n1]")},
        {"HTML: after a tag", times('a', 1000) + "<b>c", CodeSyntax::html,
         QString::fromLatin1(times('a', 1000) + "<b>\nc")},
        {"text: after a blank", times('a', 1000) + " b", CodeSyntax::plain,
         QString::fromLatin1(times('a', 1000) + " \nb")},
        {"anywhere at four times the length", times('x', 4500), CodeSyntax::plain,
         QString::fromLatin1(times('x', 4000) + "\n" + times('x', 500))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedCode code = prepareCode(c.in, c.syntax);
        EXPECT_EQ(code.text, c.out);
        // There is one start more than there are line feeds, so empty text still has one line and
        // "a\nb\rc\n" has three, the last one empty. The lone CR starts no line. A wrong count
        // stops here, before the loop indexes by it.
        ASSERT_EQ(code.lineStarts.size(), size_t(c.out.count(u'\n') + 1));
        // The first start is skipped because nothing precedes it. Every later one must lie just
        // behind a line feed, whether that came from the body or was inserted to break a long
        // line.
        for (size_t i = 1; i < code.lineStarts.size(); ++i) {
            EXPECT_EQ(code.text[code.lineStarts[i] - 1], u'\n');
        }
    }
}

TEST(CodeText, ALongBodyIsDecodedWholeAcrossThePiecesItIsReadIn) {
    // Two-byte characters and a CR LF on every boundary a piece of the decoder may fall on.
    QByteArray body;
    // The body grows by whole lines of 22 bytes, so it passes 768 KiB without ending inside a
    // character or between CR and LF.
    while (body.size() < 3 * 256 * 1024) {
        body += "Привет, мир\r\n";
    }
    const PreparedCode code = prepareCode(body, CodeSyntax::plain);
    // The expected text comes from decoding the body in a single call, so a character lost,
    // doubled or replaced where two pieces meet shows up as a difference.
    EXPECT_EQ(code.text, QString::fromUtf8(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The lines are far too short to be broken, so the starts follow the body's own line feeds,
    // plus one for the empty line after the last of them.
    EXPECT_EQ(code.lineStarts.size(), size_t(body.count('\n') + 1));
}

TEST(CodeBlockLayout, RowsEndAfterAWholeWordAndCutOnlyAWordLongerThanTheRow) {
    const CodeMetrics& metrics = CodeMetrics::of(13);
    // The extra pixel keeps a rounding error in dividing the width by the character width from
    // dropping the eighth column, and is too little for a ninth.
    const qreal eight = 8 * metrics.charWidth + 1; // the narrowest row: eight columns
    // Offsets count UTF-16 units. In "alpha beta gamma" the first row takes "alpha " and the next
    // starts at 6, since "beta" would not fit in eight columns. In the emoji case the pair fills
    // units 7 and 8, so the row holds nine units and the next one starts at 9 instead of splitting
    // the pair at 8.
    const struct {
        const char* name;
        QString text;
        std::vector<qsizetype> rowStarts;
    } cases[] = {
        {"fits", QStringLiteral("short"), {0}},
        {"after the last blank", QStringLiteral("alpha beta gamma"), {0, 6, 11}},
        {"a blank right after the row hangs there", QStringLiteral("abcdefgh ijk"), {0, 9}},
        {"a long word is cut", QStringLiteral("abcdefghijklmnopqrst"), {0, 8, 16}},
        {"a long word after a short one", QStringLiteral("ab cdefghijklmnop"), {0, 3, 11}},
        {"a surrogate pair stays whole", QStringLiteral("abcdefg😀xyz"), {0, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeLines lines;
        lines.lines.push_back(CodeLine{.text = c.text, .runs = {}});
        CodeBlockLayout layout;
        layout.build(lines, metrics, eight, false);
        // The layout's height stands in for its row count. Rounding absorbs the floating-point
        // error of the division, and a wrong count ends the test before rows that don't exist are
        // probed.
        ASSERT_EQ(qsizetype(std::lround(layout.height() / metrics.lineHeight)),
                  qsizetype(c.rowStarts.size()));
        for (size_t row = 0; row < c.rowStarts.size(); ++row) {
            // The probe sits halfway down the row, clear of both edges. At x = 0 it hits the row's
            // first character, so the offset returned is where the row starts.
            const qreal y = (qreal(row) + 0.5) * metrics.lineHeight;
            EXPECT_EQ(layout.positionAt(lines, QPointF(0, y), metrics.charWidth).offset, c.rowStarts[row]);
        }
    }
}

TEST(CodeTextView, TheTextArrivesCompleteAndOnlyTheLatest) {
    // Two megabytes take long enough to prepare that the second setCode comes while the first is
    // still at work.
    QByteArray big;
    while (big.size() < 2 * 1024 * 1024) {
        big += "{\"id\": 1, \"name\": \"x\"},\n";
    }
    CodeTextView view;
    view.resize(600, 300);
    view.show();
    QSignalSpy loaded(&view, &CodeTextView::loaded);
    view.setCode(big, CodeSyntax::json);
    EXPECT_TRUE(view.isLoading());
    view.setCode("[1, 2]", CodeSyntax::json); // the big one is still being prepared
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    // The pool is drained and the posted events are handled before the text is checked. Without
    // both steps the test could pass merely because the outdated text had not arrived yet.
    QThreadPool::globalInstance()->waitForDone(10000);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.toPlainText(), QStringLiteral("[1, 2]"));
    // One signal for two setCode calls: the replaced text must not announce itself either.
    EXPECT_EQ(loaded.count(), 1);

    // The same large body now has nothing to replace it, so it must arrive whole. Its short lines
    // need no breaking, which is why the text can be compared unchanged.
    view.setCode(big, CodeSyntax::json);
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_EQ(view.toPlainText(), QString::fromUtf8(big));
    EXPECT_EQ(view.lineCount(), big.count('\n') + 1);
}

TEST(CodeTextView, AViewGoneBeforeItsTextIsReadyIsLeftAlone) {
    // One unbroken run of eight megabytes keeps the worker busy, so the view is normally destroyed
    // before the result exists.
    QByteArray big(8 * 1024 * 1024, 'x');
    auto view = std::make_unique<CodeTextView>();
    view->setCode(big, CodeSyntax::plain);
    view.reset();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    // A result delivered to the destroyed view would be handled in these passes. Apart from the
    // pool finishing, there is nothing to compare: the test passes if the process survives them.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(CodeTextView, SelectsByMouseAndKeysAndCopies) {
    // The first line wraps: its second row starts at the view's column count.
    CodeTextView view;
    view.resize(400, 300);
    view.show();
    QCoreApplication::processEvents();
    // The test works out the view's geometry for itself: 12.5 is the font size, and the 24 taken
    // off the width below is the 12 pixels of padding on both sides that the point helper also
    // adds.
    const qreal charWidth = CodeMetrics::of(12.5).charWidth;
    const int columns = int((view.viewport()->width() - 24) / charWidth);
    // No blank separates the a's from "bb", so they form one word longer than the row. It is cut
    // exactly at the column count, and the second row reads "bb word cc".
    const QString first = QString(columns, u'a') + QStringLiteral("bb word cc");
    view.setCode((first + QStringLiteral("\nnext line")).toUtf8(), CodeSyntax::plain);
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    // Turns a visual row and column into a viewport point. A row is ceil(12.5 * 1.5) = 19 pixels
    // high, and the extra 6 move the point inside it: row 1 gives y = 37, row 2 gives 56.
    const auto at = [&](int row, qreal column) {
        return QPoint(int(12 + column * charWidth), int(12 + row * std::ceil(12.5 * 1.5) + 6));
    };

    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at(1, 4.5));
    EXPECT_EQ(view.selectedText(), QStringLiteral("word"));

    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at(1, 0));
    // The move is built by hand so that it carries the left button as held, which is what makes it
    // a drag and not a hover.
    QMouseEvent move(QEvent::MouseMove, at(2, 4), view.viewport()->mapToGlobal(at(2, 4)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at(2, 4));
    // The drag begins at a wrapped row and crosses into the next real line. The copied text has a
    // line feed only for the real line end.
    EXPECT_EQ(view.selectedText(), QStringLiteral("bb word cc\nnext"));

    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("bb word cc\nnext"));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), view.toPlainText());
}

TEST(JsonTreeBox, SelectsByHandAndStillFoldsOnAClick) {
    // The parse limit passed is the document's own maximum, so this small JSON is shown as a tree
    // whose containers can fold.
    JsonTreeBox box(JsonTreeView::Params{QStringLiteral(R"({"user": {"id": 7, "name": "Ann"}, "ok": true})"),
                                         12.5, std::nullopt, JsonTreeDocument::kMaxParseLength});
    box.resize(500, 400);
    box.show();
    QCoreApplication::processEvents();
    QWidget* vp = box.viewport();
    JsonTreeView& tree = box.tree();
    const QRectF rect(0, 0, vp->width(), tree.height(vp->width()));
    const auto at = [&](int line, qsizetype offset) { return tree.pointOf(rect, {line, offset}).toPoint(); };
    // The clipboard is emptied first, so text left by an earlier copy can't make a later check
    // pass.
    const auto copied = [&] {
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    };
    // Line 1 opens "user", line 2 is its "id".
    const CodeLines& lines = tree.lines();
    ASSERT_GE(lines.lines.size(), 4U);
    ASSERT_GE(lines.lines[1].toggle, 0);

    // Nothing selected: the copy shortcut copies the JSON.
    EXPECT_EQ(copied(), tree.json());

    // A drag from the container's row down into the next: no fold, the text indented as shown.
    QTest::mousePress(vp, Qt::LeftButton, {}, at(1, 0));
    QMouseEvent move(QEvent::MouseMove, at(2, 4), vp->mapToGlobal(at(2, 4)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at(2, 4));
    EXPECT_FALSE(tree.anyFolded());
    EXPECT_EQ(copied(), QStringLiteral("  ") + lines.lines[1].text + QStringLiteral("\n    ") +
                            lines.lines[2].text.left(4));

    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(tree.selection(), wholeCodeSelection(lines));

    // A click without a drag folds the container and ends the selection.
    QTest::mouseClick(vp, Qt::LeftButton, {}, at(1, 2));
    // This click lands on the same row where the drag began. That the drag left it unfolded and
    // the click folds it shows that the two gestures are told apart.
    EXPECT_TRUE(tree.anyFolded());
    EXPECT_FALSE(tree.hasSelection());
}
