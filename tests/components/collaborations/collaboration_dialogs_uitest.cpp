// The collaboration dialogs and the adaptive modal as a user drives them: validation on submit
// only, Enter in the name and the invite fields, the limits, and the sheet below 720 pixels.
#include "components/collaborations/collaboration_dialogs.h"
#include "components/collaborations/collaboration_views.h"
#include "support/event_loop.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_adaptive_modal.h"
#include "widgets/app_form_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Waits for a form that is both present and visible, keeping the last one found in form. The
// result of the wait is not returned, so callers must check the pointer: it is null when no form
// turned up.
AppFormDialog* openForm(OverlayWindow& window) {
    AppFormDialog* form = nullptr;
    waitUntil([&] { return (form = window.host.findChild<AppFormDialog*>()) && form->isVisible(); });
    return form;
}

TEST(CollaborationDialogs, TheNameIsCheckedOnSubmitAndEnterSubmits) {
    // One name typed into a new dialog, sent by Enter or by the button, and either the saved name
    // or the error that keeps the dialog open.
    struct Case {
        QString typed;
        bool byEnter;
        std::optional<QString> result; // none: stays open with the error
        QString error;
    };
    const QString sixty(60, QLatin1Char('x'));
    // The length is judged after trimming: the second row has six characters but only one that
    // counts, so it falls short of two. The last row types 61 characters and must save the first
    // 60.
    const std::vector<Case> cases = {
        {QStringLiteral("a"), false, std::nullopt, QStringLiteral("Минимум 2 символа")},
        {QStringLiteral("   a  "), true, std::nullopt, QStringLiteral("Минимум 2 символа")},
        {QStringLiteral("ab"), true, QStringLiteral("ab"), QString()},
        {QStringLiteral("  QA Team "), false, QStringLiteral("QA Team"), QString()},
        {sixty + QStringLiteral("y"), false, sixty, QString()}, // the 61st character is not taken
    };
    // All cases share this window, so each must end with its dialog closed before the next one
    // opens.
    OverlayWindow window;
    window.host.activateWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto flow = std::make_shared<Flow<QString>>();
        start(flow, showCreateCollaborationDialog(window.host.page()));
        AppFormDialog* form = openForm(window);
        ASSERT_TRUE(form);
        QLineEdit* edit = form->fields()[0]->edit();
        EXPECT_EQ(edit->placeholderText(), QStringLiteral("Например, QA Team"));
        edit->setFocus();
        // Sent key by key, so the length limit and any check on a change of text act as they would
        // for a user.
        QTest::keyClicks(edit, c.typed);
        EXPECT_FALSE(form->fields()[0]->hasError()) << "nothing is checked while typing";
        if (c.byEnter) {
            QTest::keyClick(edit, Qt::Key_Return);
        } else {
            QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        }
        if (!c.result) {
            QCoreApplication::processEvents();
            EXPECT_EQ(form->fields()[0]->error(), c.error);
            EXPECT_FALSE(flow->done);
            // A rejected name leaves the dialog open, so it is cancelled here. That also shows
            // that a cancel after an error gives no value.
            QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return flow->done; }));
            EXPECT_FALSE(flow->value);
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
        EXPECT_EQ(flow->value, c.result);
    }
}

// The invite field starts one line high and grows to three as a long link wraps, no further; a
// link has no line breaks, so Enter joins.
TEST(CollaborationDialogs, TheJoinFieldGrowsToThreeLinesTakesAnyTextButBlanksAndEnterJoins) {
    OverlayWindow window;
    window.host.activateWindow();
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, showJoinCollaborationDialog(window.host.page()));
    AppFormDialog* form = openForm(window);
    ASSERT_TRUE(form);
    QPlainTextEdit* edit = form->fields()[0]->plainEdit();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("https://api.velmora.app/join/…"));
    // The height that each further wrapped line must add: two lines measure oneLine + line, three
    // measure oneLine + 2 * line.
    const int line = edit->fontMetrics().lineSpacing();
    const int oneLine = edit->height();
    // The text laid out in that many lines, the last one just begun.
    const auto wrapTo = [&](int lines) {
        // The document height of a plain text edit is a number of lines, so it is compared with
        // lines directly.
        while (edit->document()->documentLayout()->documentSize().height() < lines) {
            edit->insertPlainText(QStringLiteral("k"));
        }
        QCoreApplication::processEvents();
    };
    edit->setFocus();
    // Blanks alone must be refused on Enter. They also stay in the field unchanged, which shows
    // that Enter was not taken as a line break.
    QTest::keyClicks(edit, QStringLiteral("   "));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->fields()[0]->error(), QStringLiteral("Вставьте ссылку"));
    EXPECT_FALSE(flow->done);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("   ")) << "Enter makes no new line";
    EXPECT_EQ(edit->height(), oneLine);
    edit->setPlainText(QStringLiteral("https://api.velmora.app/join/"));
    wrapTo(2);
    EXPECT_EQ(edit->height(), oneLine + line);
    wrapTo(3);
    EXPECT_EQ(edit->height(), oneLine + 2 * line);
    // Five lines of text keep the height of three, and the rest is reached by scrolling, hence the
    // scroll range above zero.
    wrapTo(5);
    EXPECT_EQ(edit->height(), oneLine + 2 * line) << "three lines at most";
    EXPECT_GT(edit->verticalScrollBar()->maximum(), 0);
    // Enter joins with the trimmed text.
    edit->clear();
    // The text is no link at all and is still accepted: the dialog refuses only blank input and
    // leaves the form of the link unchecked.
    QTest::keyClicks(edit, QStringLiteral(" not/a/link "));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, QStringLiteral("not/a/link"));

    // A click outside dismisses with nothing.
    flow = std::make_shared<Flow<QString>>();
    start(flow, showJoinCollaborationDialog(window.host.page()));
    ASSERT_TRUE(openForm(window));
    // The point lies near the corner of the layer, away from the dialog's card, so the click
    // counts as outside.
    QTest::mouseClick(window.host.topLayer(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_FALSE(flow->value);
}

TEST(CollaborationDialogs, TheAdaptiveModalIsASheetBelow720Pixels) {
    struct Case {
        int width;
        bool sheet;
    };
    // The widths 719 and 720 sit on both sides of the limit, which shows that 720 itself already
    // gives a dialog.
    for (const Case& c : {Case{719, true}, Case{720, false}, Case{1280, false}}) {
        SCOPED_TRACE(c.width);
        OverlayWindow window(QSize(c.width, 800));
        auto flow = std::make_shared<Flow<bool>>();
        start(flow, showAppModal<bool>(window.host.page(), [](ModalController<bool>) -> QWidget* {
                  auto* content = new QWidget;
                  // With 2000 pixels asked for in a window 800 high, the frame has to hold the
                  // content back: 90 % of 800 is the 720 checked below.
                  content->setMinimumSize(200, 2000); // asks for more than the window has
                  return content;
              }));
        AppAdaptiveFrame* frame = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (frame = window.host.findChild<AppAdaptiveFrame*>()) && frame->isVisible(); }));
        EXPECT_EQ(frame->isSheet(), c.sheet);
        EXPECT_LE(frame->height(), 720) << "at most 90 % of the window";
        if (c.sheet) {
            EXPECT_EQ(frame->width(), c.width);
            // QRect counts its bottom edge as top + height - 1, so a sheet that touches the lower
            // edge of the host ends at height - 1.
            EXPECT_EQ(frame->geometry().bottom(), window.host.height() - 1);
            // Dragging the sheet down dismisses it.
            QTest::mousePress(frame, Qt::LeftButton, {}, QPoint(c.width / 2, 6));
            // The move is built by hand to say that no button changed while the left one is held,
            // as in a real drag. From y = 6 to y = 100 the sheet is pulled down by 94 pixels.
            QMouseEvent move(QEvent::MouseMove, QPointF(c.width / 2, 100),
                             frame->mapToGlobal(QPointF(c.width / 2, 100)), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(frame, &move);
            QTest::mouseRelease(frame, Qt::LeftButton, {}, QPoint(c.width / 2, 100));
        } else {
            EXPECT_LE(frame->width(), AppAdaptiveFrame::maxDialogWidth);
            QTest::keyClick(window.host.topLayer(), Qt::Key_Escape);
        }
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
        // Both ways out, the drag and Escape, end the flow without a value.
        EXPECT_FALSE(flow->value);
    }
}

TEST(CollaborationViews, ShortKeysAndAvatarLetters) {
    // Twelve characters are shown whole. With thirteen, the first eight and the last four stay
    // around an ellipsis: ck_12345…7890.
    EXPECT_EQ(shortConsumerKey(QStringLiteral("ck_123456789")), QStringLiteral("ck_123456789"));
    EXPECT_EQ(shortConsumerKey(QStringLiteral("ck_1234567890")), QStringLiteral("ck_12345…7890"));
    EXPECT_EQ(shortConsumerKey(QString()), QString());
    // The separator stays at the end even when there is nothing to show after it.
    EXPECT_EQ(
        collaborationRowSubtitle(Collaboration{1, QStringLiteral("x"), QString(), false, 3, std::nullopt}),
        QStringLiteral("3 участн. · "));
    EXPECT_EQ(avatarLetter(QStringLiteral("qa team")), QStringLiteral("Q"));
    EXPECT_EQ(avatarLetter(QStringLiteral("ёж")), QStringLiteral("Ё"));
    // The letter e and its combining accent are two code points but one visible character, so both
    // must be kept and only the e is raised to upper case.
    EXPECT_EQ(avatarLetter(QStringLiteral("e\u0301clair")), QStringLiteral("E\u0301"))
        << "one whole character";
    EXPECT_EQ(avatarLetter(QString()), QStringLiteral("?"));
}

} // namespace
