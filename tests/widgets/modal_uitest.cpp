/*
 * Opens modal dialogs in a test window and checks how they close, take focus, size themselves,
 * repaint and stack. A test hands the result of showModal or showGuarded to a Flow, acts on the
 * window's top layer, then reads done, value or error from the flow. An empty value means the
 * dialog was dismissed or refused, while a failing builder shows up as an error. Flows are waited
 * for with waitUntil where their end may need the event loop; checks made without waiting demand
 * that the effect is already there.
 */
#include "support/event_loop.h"
#include "support/ui/overlay_window.h"
#include "theme/theme_context.h"
#include "theme/theme_style.h"
#include "widgets/app_dialog.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_modal.h"
#include "widgets/app_switch.h"
#include "widgets/modal_guard_service.h"
#include "widgets/toast_layer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

using namespace velmora;
using velmora::test::waitUntil;

namespace {

using test::Flow;
using test::start;

using Window = test::OverlayWindow;

// A dialog with a "Готово" button that completes with the given text.
auto textDialog(QString answer, QWidget** bodyOut = nullptr, int bodyHeight = 80) {
    // The captures are copies, since the builder runs after textDialog has returned. bodyOut is
    // written when the builder runs, so the pointer it refers to must still exist then.
    return [answer, bodyOut, bodyHeight](ModalController<QString> controller) -> QWidget* {
        auto* body = new QLabel(QStringLiteral("Тело диалога"));
        body->setMinimumHeight(bodyHeight);
        if (bodyOut) {
            *bodyOut = body;
        }
        auto* done = new QPushButton(QStringLiteral("Готово"));
        // Tests find the button by this name, so changing it makes their findChild calls return
        // null.
        done->setObjectName(QStringLiteral("done"));
        // With the button as the context object, the connection ends when the button is destroyed.
        QObject::connect(done, &QPushButton::clicked, done,
                         [controller, answer] { controller.complete(answer); });
        // The width limit of 600 is what the sizing test expects in a wide window. The close
        // action dismisses instead of completing, so the close button yields an empty value rather
        // than the answer.
        return new AppDialog({.title = QStringLiteral("Правило поля"),
                              .body = body,
                              .icon = AppIcons::tune,
                              .subtitle = QStringLiteral("Подзаголовок"),
                              .actions = done,
                              .maxWidth = 600,
                              .closeAction = [controller] { controller.dismiss(); }});
    };
}

TEST(Modal, CompletesWithTheValueWithoutANestedLoop) {
    Window w;
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, showModal<QString>(w.host.page(), textDialog(QStringLiteral("да"))));
    // The call came back at once: the dialog is open and the flow waits.
    ASSERT_EQ(w.host.openLayers().size(), 1);
    // If showModal ran a nested event loop, start would not have returned with the dialog still
    // open, and this line would not be reached before an answer.
    EXPECT_FALSE(flow->done);
    auto* done = w.host.topLayer()->findChild<QPushButton*>(QStringLiteral("done"));
    ASSERT_TRUE(done);
    QTest::mouseClick(done, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_EQ(flow->value, QStringLiteral("да"));
    EXPECT_TRUE(w.host.openLayers().isEmpty());
}

TEST(Modal, OpensOnItsFirstFieldOrOnAControlThatFlipsNothing) {
    // The body's controls in Tab order; the dialog's own action follows them.
    struct Case {
        // Names the case in failure messages.
        const char* title;
        bool field;
        const char* focused; // its object name
    };
    // In the first case the switch comes before the field in Tab order, yet the field must get the
    // focus. In the second there is no field, and the focus must pass over the switch to the
    // "done" button, where a stray key press changes no setting.
    for (const Case c :
         {Case{"switch, field, button", true, "field"}, Case{"switch, button", false, "done"}}) {
        SCOPED_TRACE(c.title);
        Window w;
        auto flow = std::make_shared<Flow<QString>>();
        // Capturing c by reference relies on the builder running within this iteration; the layer
        // is expected to be there as soon as start returns.
        start(flow, showModal<QString>(w.host.page(), [&c](ModalController<QString> controller) -> QWidget* {
                  auto* body = new QWidget;
                  auto* column = new QVBoxLayout(body);
                  auto* toggle = new AppSwitch;
                  toggle->setObjectName(QStringLiteral("switch"));
                  column->addWidget(toggle);
                  if (c.field) {
                      auto* field = new QLineEdit;
                      field->setObjectName(QStringLiteral("field"));
                      column->addWidget(field);
                  }
                  auto* done = new QPushButton(QStringLiteral("Готово"));
                  done->setObjectName(QStringLiteral("done"));
                  return new AppDialog({.title = QStringLiteral("Настройки"),
                                        .body = body,
                                        .actions = done,
                                        .closeAction = [controller] { controller.dismiss(); }});
              }));
        ModalLayer* layer = w.host.topLayer();
        ASSERT_TRUE(layer);
        // Asking the layer for its focus widget works even when the window is not active, unlike
        // asking the application for the widget that has keyboard focus.
        QWidget* focused = layer->focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->objectName(), QString::fromUtf8(c.focused)) << focused->metaObject()->className();
        layer->dismiss();
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
        // Carries out pending deleteLater requests now, so widgets of this case do not linger into
        // the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(Modal, DismissalCompletesWithNothing) {
    struct Case {
        const char* how;
        bool barrierDismissible;
        bool closes;
    };
    // A click outside and Escape obey barrierDismissible, so both appear with it on and off. The
    // close button must work even with it off, and a click on the card must not close the dialog
    // even with it on.
    const Case cases[] = {
        {"click outside", true, true}, {"click outside", false, false}, {"escape", true, true},
        {"escape", false, false},      {"close button", false, true},   {"click on card", true, false},
    };
    for (const auto& c : cases) {
        Window w;
        auto flow = std::make_shared<Flow<QString>>();
        ModalOptions options;
        options.barrierDismissible = c.barrierDismissible;
        start(flow, showModal<QString>(w.host.page(), textDialog(QStringLiteral("да")), options));
        ModalLayer* layer = w.host.topLayer();
        ASSERT_TRUE(layer);
        auto* dialog = qobject_cast<AppDialog*>(layer->card());
        ASSERT_TRUE(dialog);
        const std::string how = c.how;
        if (how == "click outside") {
            // A point near the layer's corner, clear of the card.
            QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == "escape") {
            QTest::keyClick(layer, Qt::Key_Escape);
        } else if (how == "close button") {
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        } else {
            // The click is sent to the layer itself but at the card's centre, so the layer has to
            // tell the card's area from the barrier by position.
            QTest::mouseClick(layer, Qt::LeftButton, {}, dialog->geometry().center());
        }
        if (c.closes) {
            ASSERT_TRUE(waitUntil([&] { return flow->done; })) << c.how;
            EXPECT_FALSE(flow->value.has_value()) << c.how;
        } else {
            // There is no event to wait for when nothing should happen, so the queue is drained
            // first; a late close would then show up as a finished flow.
            test::processPendingEvents();
            EXPECT_FALSE(flow->done) << c.how << " " << c.barrierDismissible;
            // The refused gesture left the dialog open. It is dismissed here so that the flow ends
            // before the window goes out of scope.
            layer->dismiss();
            ASSERT_TRUE(waitUntil([&] { return flow->done; }));
        }
    }
}

TEST(Modal, ClosingTheWindowEndsTheDialogWithNothing) {
    // Declared outside the block so that it outlives the window and can still be read after the
    // window's destruction.
    auto flow = std::make_shared<Flow<QString>>();
    {
        Window w;
        start(flow, showModal<QString>(w.host.page(), textDialog(QStringLiteral("да"))));
        // The flow must still be waiting here; otherwise the later check would not show that
        // destroying the window ended it.
        ASSERT_FALSE(flow->done);
    }
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_FALSE(flow->value.has_value());
}

TEST(Modal, AFailingBuilderOpensNothingAndPassesTheFailureOn) {
    Window w;
    auto flow = std::make_shared<Flow<QString>>();
    // The exception thrown in the builder must not escape from start; it has to arrive in
    // flow->error, with no half-built layer left open.
    start(flow, showModal<QString>(w.host.page(), [](ModalController<QString>) -> QWidget* {
              throw std::runtime_error("broken");
          }));
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_TRUE(flow->error);
    EXPECT_TRUE(w.host.openLayers().isEmpty());
}

TEST(AppDialog, SizedFromTheWindowAndOnlyTheBodyScrolls) {
    // The window is wider than the dialog's limit, so the width settles at 600. A body at least
    // 2000 high cannot fit, which forces the height to its cap: 700 * 0.86 is 602, and the two
    // checks accept 601 or 602.
    Window w(QSize(1280, 700));
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, showModal<QString>(w.host.page(), textDialog(QStringLiteral("да"), nullptr, 2000)));
    auto* dialog = qobject_cast<AppDialog*>(w.host.topLayer()->card());
    ASSERT_TRUE(dialog);
    test::processPendingEvents();
    EXPECT_EQ(dialog->width(), 600);
    EXPECT_LE(dialog->height(), static_cast<int>(700 * 0.86));
    EXPECT_GE(dialog->height(), static_cast<int>(700 * 0.86) - 1);
    // A scroll range above zero shows that the body area takes up the excess height.
    EXPECT_TRUE(dialog->bodyArea()->verticalScrollBar()->maximum() > 0);
    // The header and the actions stay inside the frame.
    EXPECT_TRUE(dialog->rect().contains(dialog->actionsRow()->geometry()));
    // One pixel is left above the header for the card's border.
    EXPECT_EQ(dialog->header()->y(), 1);

    // A short body: the frame shrinks to it.
    w.host.topLayer()->dismiss();
    // Opened without waiting for the first flow, so topLayer must already give the new dialog and
    // not the one just dismissed.
    auto small = std::make_shared<Flow<QString>>();
    start(small, showModal<QString>(w.host.page(), textDialog(QStringLiteral("да"), nullptr, 40)));
    auto* compact = qobject_cast<AppDialog*>(w.host.topLayer()->card());
    test::processPendingEvents();
    EXPECT_LT(compact->height(), 300);
    // A range of zero means the whole body is visible without scrolling.
    EXPECT_EQ(compact->bodyArea()->verticalScrollBar()->maximum(), 0);

    // A compact window: the card spans the window less the 12-pixel insets.
    w.host.resize(600, 700);
    test::processPendingEvents();
    // The window's width less the insets is 576, below the limit of 600, so the window decides the
    // width. The resize must reach a dialog that is already open.
    EXPECT_EQ(compact->width(), 600 - 24);
    w.host.closeAllLayers();
    ASSERT_TRUE(waitUntil([&] { return flow->done && small->done; }));
}

// Pixels of the window's picture on the outline of the rectangle (in the window's coordinates)
// that are the accent colour.
int accentPixelsOnOutline(const QImage& picture, const QRect& outline) {
    const QColor accent = AppThemeContext::appAccent();
    const auto isAccent = [&](int x, int y) {
        const QColor c = picture.pixelColor(x, y);
        // Adds up the differences of the three channels, so slightly blended edge pixels still
        // count. Differences of 20, 20 and 19 make 59 and pass; 20 in each channel make 60 and do
        // not.
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                   std::abs(c.blue() - accent.blue()) <
               60;
    };
    // Samples lines one pixel inside each edge. The four points where these lines cross are
    // counted twice, which does not matter to callers that compare with zero or with a low
    // threshold. The outline must lie within the picture, and one picture pixel must match one
    // window unit.
    int count = 0;
    for (int x = outline.left(); x <= outline.right(); ++x) {
        count += isAccent(x, outline.top() + 1) + isAccent(x, outline.bottom() - 1);
    }
    for (int y = outline.top(); y <= outline.bottom(); ++y) {
        count += isAccent(outline.left() + 1, y) + isAccent(outline.right() - 1, y);
    }
    return count;
}

TEST(AppDialog, TheFocusFrameLeavesItsOldPlaceWhenTheDialogGrows) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Window w(QSize(1280, 800), dark);
        // Keyboard focus needs an active window, and the frame under test marks the focused
        // button.
        w.host.activateWindow();
        QWidget* body = nullptr;
        auto flow = std::make_shared<Flow<QString>>();
        start(flow, showModal<QString>(w.host.page(), textDialog(QStringLiteral("да"), &body, 40)));
        auto* dialog = qobject_cast<AppDialog*>(w.host.topLayer()->card());
        ASSERT_TRUE(dialog && body);
        auto* done = dialog->findChild<QPushButton*>(QStringLiteral("done"));
        done->setFocus();
        test::processPendingEvents();
        auto* ring = dialog->findChild<QWidget*>(QStringLiteral("focusRing"));
        ASSERT_TRUE(ring && ring->isVisible());
        // What the window shows, as the screen has it.
        const auto picture = [&] {
            test::processPendingEvents();
            // Takes the pixels from the screen. Grabbing the widget would paint it afresh and so
            // hide any remains of the old frame, which are what this test looks for.
            return w.host.screen()->grabWindow(w.host.winId()).toImage();
        };
        // Mapped to the host's coordinates, since the picture covers the whole host window. The
        // rectangle is a copy and keeps the old place after the ring moves.
        const QRect before(ring->mapTo(&w.host, QPoint(0, 0)), ring->size());
        // Without this check, a frame that was never drawn would also pass the later test for zero
        // pixels at the old place.
        ASSERT_GT(accentPixelsOnOutline(picture(), before), 20) << "the frame is drawn";

        // The body grows: the dialog with it, and the button goes down.
        const int height = dialog->height();
        // The least body height goes from 40 to 260. The dialog must grow by more than 100, enough
        // to carry the button well away from its old place.
        body->setMinimumHeight(260);
        test::processPendingEvents();
        ASSERT_GT(dialog->height(), height + 100);
        const QRect button(done->mapTo(&w.host, QPoint(0, 0)), done->size());
        // If the button still overlapped the old rectangle, its new frame could put accent pixels
        // there and be taken for remains.
        ASSERT_FALSE(button.intersects(before));
        const QRect after(ring->mapTo(&w.host, QPoint(0, 0)), ring->size());
        // The ring must have followed the button; a ring left behind would fail here before any
        // pixels are compared.
        EXPECT_TRUE(after.contains(button));
        const QImage now = picture();
        EXPECT_EQ(accentPixelsOnOutline(now, before), 0) << "nothing is left at the old place";
        EXPECT_GT(accentPixelsOnOutline(now, after), 20);
        w.host.closeAllLayers();
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    }
}

TEST(AppDialog, ThemeSwitchRecoloursAnOpenDialog) {
    Window w;
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, showModal<QString>(w.host.page(), textDialog(QStringLiteral("да"))));
    auto* dialog = qobject_cast<AppDialog*>(w.host.topLayer()->card());
    ASSERT_TRUE(dialog);
    // Grabs the dialog anew on each call, so the same lambda reads the colour before and after the
    // switch.
    auto panelPixel = [&] {
        // Inside the frame, clear of its border, text and icon tile.
        return dialog->grab().toImage().pixelColor(dialog->width() - 60, dialog->header()->height() / 2 + 14);
    };
    EXPECT_EQ(panelPixel().rgb(), AppPalette::light().panel.rgb());
    // Runs the theme change to its end, so the next sample is taken with the new theme in force.
    velmora::test::runTask(w.provider.setThemeMode(ThemeMode::dark));
    EXPECT_EQ(panelPixel().rgb(), AppPalette::dark().panel.rgb());
    auto* title = dialog->findChild<QWidget*>(QStringLiteral("dialogTitle"));
    ASSERT_TRUE(title);
    // The pixel shows the panel's own painting; the title's palette shows that child widgets got
    // the new colours too.
    EXPECT_EQ(title->palette().color(QPalette::WindowText), AppPalette::dark().textPrimary);
    w.host.closeAllLayers();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
}

TEST(OverlayHost, ToastsStayAboveEveryDialog) {
    Window w;
    auto first = std::make_shared<Flow<QString>>();
    auto second = std::make_shared<Flow<QString>>();
    // Shown before either dialog opens. Later siblings are stacked on top by default, so the toast
    // layer stays above them only if the host sees to it.
    w.host.toasts().show(QStringLiteral("Сохранено"), ToastType::success);
    start(first, showModal<QString>(w.host.page(), textDialog(QStringLiteral("1"))));
    start(second, showModal<QString>(w.host.page(), textDialog(QStringLiteral("2"))));
    // Qt keeps sibling widgets in stacking order in the children list, the topmost last, so a
    // greater index means nearer to the viewer. The list is copied after both dialogs have opened.
    const auto children = w.host.children();
    const auto indexOf = [&](QObject* o) { return children.indexOf(o); };
    ASSERT_EQ(w.host.openLayers().size(), 2);
    EXPECT_LT(indexOf(w.host.page()), indexOf(w.host.openLayers()[0]));
    EXPECT_LT(indexOf(w.host.openLayers()[0]), indexOf(w.host.openLayers()[1]));
    EXPECT_LT(indexOf(w.host.openLayers()[1]), indexOf(w.host.toastLayer()));
    EXPECT_TRUE(w.host.toastLayer()->isVisible());
    w.host.closeAllLayers();
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    // Closing the layers in bulk counts as dismissal, so neither flow carries a value.
    EXPECT_FALSE(first->value || second->value);
}

TEST(ModalGuardService, OneDialogPerKey) {
    Window w;
    const QString key = QStringLiteral("sessionsModal");
    auto first = std::make_shared<Flow<QString>>();
    start(first,
          ModalGuardService::showGuarded<QString>(w.host.page(), key, textDialog(QStringLiteral("1"))));
    // The key must count as taken as soon as the call returns, before any events are processed;
    // otherwise a quick second request could slip through.
    EXPECT_TRUE(ModalGuardService::isOpen(w.host.page(), key));

    // The second request under the same key opens nothing and completes with nothing at once.
    auto refused = std::make_shared<Flow<QString>>();
    start(refused,
          ModalGuardService::showGuarded<QString>(w.host.page(), key, textDialog(QStringLiteral("2"))));
    // Checked without waiting: a refused request has no dialog to wait for. An empty value alone
    // does not tell the caller whether the dialog was refused or dismissed.
    EXPECT_TRUE(refused->done);
    EXPECT_FALSE(refused->value.has_value());
    EXPECT_EQ(w.host.openLayers().size(), 1);

    // Another key opens.
    auto other = std::make_shared<Flow<QString>>();
    start(other, ModalGuardService::showGuarded<QString>(w.host.page(), QStringLiteral("keyModal"),
                                                         textDialog(QStringLiteral("3"))));
    EXPECT_EQ(w.host.openLayers().size(), 2);
    // Removes the dialog of the other key, so the top layer is again the first dialog, whose
    // button is clicked next.
    w.host.topLayer()->dismiss();

    // The key frees as the dialog closes; the same key then opens again.
    QTest::mouseClick(w.host.topLayer()->findChild<QPushButton*>(QStringLiteral("done")), Qt::LeftButton);
    // Read before waiting for the flow: the key has to be free as soon as the click is handled,
    // not when the caller gets its answer.
    EXPECT_FALSE(ModalGuardService::isOpen(w.host.page(), key));
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, QStringLiteral("1"));
    auto again = std::make_shared<Flow<QString>>();
    start(again,
          ModalGuardService::showGuarded<QString>(w.host.page(), key, textDialog(QStringLiteral("4"))));
    // A flow still waiting tells an opened dialog from a refused one, which would be done already.
    EXPECT_FALSE(again->done);
    EXPECT_EQ(w.host.openLayers().size(), 1);
    w.host.closeAllLayers();
    ASSERT_TRUE(waitUntil([&] { return again->done; }));
}

TEST(ModalGuardService, KeysBelongToTheirWindowAndCloseWithIt) {
    Window w;
    Window other;
    const QString key = QStringLiteral("updateModal");
    auto first = std::make_shared<Flow<QString>>();
    // The last argument turns off dismissal by the barrier; the check below reads it back from the
    // layer's options.
    start(first, ModalGuardService::showGuarded<QString>(w.host.page(), key, textDialog(QStringLiteral("1")),
                                                         false));
    EXPECT_FALSE(w.host.topLayer()->options().barrierDismissible);

    // Another window opens the same key; this one does not open it twice.
    auto second = std::make_shared<Flow<QString>>();
    // The same key is taken in the first window at this point, so an open layer here shows that
    // keys are kept per window.
    start(second,
          ModalGuardService::showGuarded<QString>(other.host.page(), key, textDialog(QStringLiteral("2"))));
    EXPECT_EQ(other.host.openLayers().size(), 1);
    EXPECT_TRUE(ModalGuardService::isOpen(other.host.page(), key));

    // Closing every dialog of a window (the way back to the login screen) frees its keys at once.
    w.host.closeAllLayers();
    // No events are processed in between, so the key cannot depend on a delayed deletion of the
    // closed dialog. The other window's key must stay taken.
    EXPECT_FALSE(ModalGuardService::isOpen(w.host.page(), key));
    EXPECT_TRUE(ModalGuardService::isOpen(other.host.page(), key));
    auto third = std::make_shared<Flow<QString>>();
    start(third,
          ModalGuardService::showGuarded<QString>(w.host.page(), key, textDialog(QStringLiteral("3"))));
    EXPECT_FALSE(third->done);
    EXPECT_EQ(w.host.openLayers().size(), 1);
    w.host.closeAllLayers();
    other.host.closeAllLayers();
    // Each flow ends after its window's layers are closed, and both windows are still alive at
    // this point.
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done && third->done; }));
}

// A key still held after the failure would make later requests under it complete with nothing, as
// the refused request in OneDialogPerKey does, and the dialog could not be opened again.
TEST(ModalGuardService, AFailureNeverLeavesTheKeyBlocked) {
    Window w;
    const QString key = QStringLiteral("keyModal");
    auto flow = std::make_shared<Flow<QString>>();
    start(flow, ModalGuardService::showGuarded<QString>(
                    w.host.page(), key,
                    [](ModalController<QString>) -> QWidget* { throw std::runtime_error("broken"); }));
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    EXPECT_TRUE(flow->error);
    EXPECT_FALSE(ModalGuardService::isOpen(w.host.page(), key));
}

} // namespace

namespace {

TEST(Modal, TheBlurredBackdropFollowsAThemeChange) {
    Window w;
    auto flow = std::make_shared<Flow<QString>>();
    ModalOptions options;
    options.blurBackdrop = true;
    start(flow, showModal<QString>(w.host.page(), textDialog(QStringLiteral("да")), options));
    ModalLayer* layer = w.host.topLayer();
    // A corner of the window, far from the card: the page's background under the scrim.
    auto corner = [&] { return layer->grab().toImage().pixelColor(4, 4).lightness(); };
    // Kept as a number, since the next call to corner() grabs a new picture. A lightness of 200
    // here would have to fall below 160. A backdrop still holding the old copy of the page would
    // stay about as light.
    const int light = corner();
    velmora::test::runTask(w.provider.setThemeMode(ThemeMode::dark));
    EXPECT_LT(corner(), light - 40);
    w.host.closeAllLayers();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
}

// Counts a widget's paint events.
class PaintCount : public QObject {
public:
    // The filter is a child of the widget it watches, so it is deleted along with it and needs no
    // owner in the test.
    explicit PaintCount(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        // Returning false passes the event on, so the widget still paints itself and counting
        // changes nothing.
        return false;
    }
};

// Under a blurred copy nothing of the page shows, so a page that changes repaints nothing until
// the dialog closes; under a plain scrim its changes show through.
TEST(Modal, APageHiddenByABlurredBackdropRepaintsOnceTheDialogCloses) {
    Window w;
    auto* part = new QLabel(QStringLiteral("часть страницы"), w.host.page());
    part->setGeometry(10, 10, 200, 40);
    // A child added to a parent that is already visible stays hidden until it is shown.
    part->show();
    auto* painted = new PaintCount(part);
    test::processPendingEvents();
    // Resets the counter, asks for one repaint and lets the events run, so the result covers this
    // request alone. With updates disabled, update() does nothing and the count stays zero.
    const auto repaintsOf = [&] {
        painted->count = 0;
        part->update();
        test::processPendingEvents();
        return painted->count;
    };
    // Shows that the label repaints when no dialog is open, so a zero under the blur is the
    // dialog's doing.
    ASSERT_GT(repaintsOf(), 0);

    for (const bool blur : {true, false}) {
        auto flow = std::make_shared<Flow<QString>>();
        ModalOptions options;
        options.blurBackdrop = blur;
        start(flow, showModal<QString>(w.host.page(), textDialog(QStringLiteral("да")), options));
        ASSERT_TRUE(waitUntil([&] { return w.host.topLayer() != nullptr; }));
        test::processPendingEvents();
        // Compares two truths: with the blur on there must be no repaint, with it off there must
        // be at least one.
        EXPECT_EQ(repaintsOf() > 0, !blur) << blur;
        // A theme switch copies the page again and holds it again.
        if (blur) {
            velmora::test::runTask(w.provider.setThemeMode(ThemeMode::dark));
            // A disabled update state passes from parent to child, so the label reveals whether
            // the page is held. The switch needs a fresh picture of the page, after which the hold
            // must be back.
            EXPECT_FALSE(part->updatesEnabled());
            // Returns to the light theme, so the second round does not start in the dark one.
            velmora::test::runTask(w.provider.setThemeMode(ThemeMode::light));
        }
        // Cleared before closing, so that a count above zero comes from the page being uncovered.
        painted->count = 0;
        w.host.closeAllLayers();
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
        // Must hold after a plain scrim as well as after a blur; a page left with updates disabled
        // would stay frozen once the dialog is gone.
        EXPECT_TRUE(part->updatesEnabled());
        EXPECT_TRUE(waitUntil([&] { return painted->count > 0; })) << blur;
    }
}

} // namespace
