// An editor that keeps Tab for itself is left by Ctrl+Tab and Ctrl+Shift+Tab, to the dialog's
// controls beside it.

#include "support/event_loop.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_dialog.h"
#include "widgets/app_focus_keys.h"
#include "widgets/app_modal.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::waitUntil;

namespace {

// Opens a modal dialog whose body holds a line edit above a plain text editor, with a button as
// its action, and drives the editor with synthetic keys. A plain Tab must type into the editor;
// after that, Ctrl+Tab must move on to the button and Ctrl+Shift+Tab back to the line edit. The
// checks identify widgets by object name, so the names set while building the body are what the
// key table refers to.
TEST(FocusKeys, ControlTabLeavesAnEditorThatTakesTab) {
    test::OverlayWindow w;
    QApplication::setActiveWindow(&w.host);
    auto flow = std::make_shared<test::Flow<int>>();
    test::start(flow, showModal<int>(w.host.page(), [](ModalController<int> controller) -> QWidget* {
                    auto* body = new QWidget;
                    auto* column = new QVBoxLayout(body);
                    auto* first = new QLineEdit;
                    first->setObjectName(QStringLiteral("first"));
                    auto* editor = new QPlainTextEdit;
                    editor->setObjectName(QStringLiteral("editor"));
                    editor->setTabChangesFocus(false);
                    AppFocusKeys::leaveByControlTab(editor);
                    column->addWidget(first);
                    column->addWidget(editor);
                    auto* done = new QPushButton(QStringLiteral("Готово"));
                    done->setObjectName(QStringLiteral("done"));
                    return new AppDialog({.title = QStringLiteral("Правка"),
                                          .body = body,
                                          .actions = done,
                                          .closeAction = [controller] { controller.dismiss(); }});
                }));
    ModalLayer* layer = w.host.topLayer();
    ASSERT_TRUE(layer);
    auto* editor = layer->findChild<QPlainTextEdit*>(QStringLiteral("editor"));
    // Falls back to an empty name when nothing has the focus, so a lost focus fails the comparison
    // instead of dereferencing null.
    const auto focused = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };

    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("\t")) << "a plain Tab stays the editor's";
    EXPECT_EQ(focused(), u"editor");

    // Shift with Tab may arrive either as Key_Backtab or as Key_Tab with the Shift modifier, so
    // the backward step is tried in both forms.
    const struct {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* lands;
    } cases[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, "done"},
        {"Ctrl+Shift+Tab as Backtab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "first"},
        {"Ctrl+Shift+Tab as Tab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The case before left the focus on another control, so each one starts from the editor
        // again.
        editor->setFocus();
        QTest::keyClick(editor, c.key, c.modifiers);
        EXPECT_EQ(focused(), QString::fromLatin1(c.lands));
        // The one tab typed by the plain Tab above is still there; a second one would mean the
        // shortcut also reached the editor as text.
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("\t")) << "nothing typed";
    }
    layer->dismiss();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
}

} // namespace
