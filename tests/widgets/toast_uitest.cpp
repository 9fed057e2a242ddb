/*
 * Tests a toast list, the entry point that fills it from a widget, and the card stack that
 * displays it. The list tests need no window: they call show and dismiss, then compare ids, which
 * count up from 0, with the number of changed signals. The stack tests add toasts to the list and
 * look at the cards the layer made for them. Expiry there runs on a manual clock that moves only
 * by advance, while the entry and exit animations need the real event loop, so a test often waits
 * for a pending timer before advancing again.
 */
#include "platform/time/manual_clock.h"
#include "support/event_loop.h"
#include "widgets/overlay_host.h"
#include "widgets/toast_card.h"
#include "widgets/toast_layer.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::ManualClock;
using velmora::test::waitUntil;

namespace {

// Reduces the list to its ids in the list's own order, so one comparison checks membership, order
// and length together.
QList<int> ids(const ToastCenter& center) {
    QList<int> out;
    for (const auto& t : center.toasts()) {
        out << t.id;
    }
    return out;
}

TEST(ToastCenter, NewestFirstAtMostFour) {
    ToastCenter center;
    QSignalSpy changed(&center, &ToastCenter::changed);
    for (int i = 0; i < 5; ++i) {
        center.show(QStringLiteral("Тост %1").arg(i), ToastType::info);
    }
    // The first one is gone at once; the other four stay newest first.
    EXPECT_EQ(ids(center), (QList<int>{4, 3, 2, 1}));
    // Pushing out the first toast gives no signal of its own: five shows make five signals,
    // although the fifth show both adds and removes.
    EXPECT_EQ(changed.count(), 5);

    // Blank texts are dropped and use no id; a text is kept as given.
    center.show(QStringLiteral("   \t"), ToastType::error);
    center.show(QString(), ToastType::error);
    EXPECT_EQ(changed.count(), 5);
    center.show(QStringLiteral("  с пробелами "), ToastType::warning);
    // Id 5 directly follows the 4 of the loop, which shows that the two blank texts used up no
    // number.
    EXPECT_EQ(center.toasts().first().id, 5);
    EXPECT_EQ(center.toasts().first().message, QStringLiteral("  с пробелами "));

    // An unknown id is ignored without a signal. The count of 6 is the five shows of the loop plus
    // the warning.
    center.dismiss(42);
    EXPECT_EQ(changed.count(), 6);
    center.dismiss(3);
    EXPECT_EQ(ids(center), (QList<int>{5, 4, 2}));
    EXPECT_EQ(changed.count(), 7);
}

// Id 0 waits to be closed and ids 1 to 5 are ordinary. Showing 4 pushes out 1 and showing 5 pushes
// out 2, so 0 outlives younger toasts and stays at the end of the list.
TEST(ToastCenter, AToastWaitingToBeClosedIsPushedOutLast) {
    ToastCenter center;
    center.show(QStringLiteral("Изменение не сохранено"), ToastType::error, ToastStay::untilClosed);
    for (int i = 1; i < 6; ++i) {
        center.show(QStringLiteral("Тост %1").arg(i), ToastType::info);
    }
    EXPECT_EQ(ids(center), (QList<int>{5, 4, 3, 0}));
    // Toasts 6, 7 and 8 push out the ordinary 3, 4 and 5 in turn. When 9 arrives nothing ordinary
    // is left, so 0 goes at last.
    for (int i = 6; i < 10; ++i) {
        center.show(QStringLiteral("Не сохранено %1").arg(i), ToastType::error, ToastStay::untilClosed);
    }
    // Only such toasts left: the oldest of them goes.
    EXPECT_EQ(ids(center), (QList<int>{9, 8, 7, 6}));
}

TEST(ToastCenter, DurationsByKind) {
    const std::pair<ToastType, std::chrono::milliseconds> cases[] = {{ToastType::success, 3400ms},
                                                                     {ToastType::error, 5000ms},
                                                                     {ToastType::warning, 3400ms},
                                                                     {ToastType::info, 3400ms}};
    for (const auto& [type, duration] : cases) {
        const ToastData toast{0, QStringLiteral("x"), type};
        EXPECT_EQ(toast.duration(), duration);
    }
}

TEST(ToastWidget, ShowsInTheWindowOfTheViewAndNothingForAViewThatIsGone) {
    OverlayHost host;
    auto* view = new QWidget();
    host.setPage(view);
    ToastWidget::show(nullptr, QStringLiteral("Ошибка"), ToastType::error);
    EXPECT_TRUE(host.toasts().toasts().isEmpty());
    // The view is a page inside the host, so this also checks that the host is found from a widget
    // within it.
    ToastWidget::show(view, QStringLiteral("Готово"), ToastType::success);
    ASSERT_FALSE(host.toasts().toasts().isEmpty());
    EXPECT_EQ(host.toasts().toasts().first().message, QStringLiteral("Готово"));
}

// The layer is declared last because it is given the window, the list and the clock: members are
// built in declaration order and destroyed in reverse, so those three exist for the layer's whole
// life.
struct Stack {
    explicit Stack(int width = 1280) : layer(&window, center, timers) {
        window.resize(width, 800);
        window.show();
    }
    // Gives null when no card has the id, so tests that keep the pointer assert it before use.
    ToastCard* card(int id) const {
        for (ToastCard* c : layer.cards()) {
            if (c->toastId() == id) {
                return c;
            }
        }
        return nullptr;
    }
    QWidget window;
    ToastCenter center;
    ManualClock timers;
    ToastLayer layer;
};

TEST(ToastLayer, EachCardLeavesAfterItsTime) {
    Stack s;
    s.center.show(QStringLiteral("Сохранено"), ToastType::success);
    s.timers.advance(1000ms);
    s.center.show(QStringLiteral("Не удалось сохранить"), ToastType::error);
    ASSERT_EQ(s.layer.cards().size(), 2);

    // The success toast's 3.4 s run from its own creation; the error toast's 5 s from its own.
    s.timers.advance(2399ms);
    EXPECT_FALSE(s.card(0)->isDismissing());
    s.timers.advance(1ms);
    EXPECT_TRUE(s.card(0)->isDismissing());
    EXPECT_FALSE(s.card(1)->isDismissing());
    // It leaves the list once the exit animation and the collapse have run.
    ASSERT_TRUE(waitUntil([&] { return s.timers.pending() == 2; }));
    s.timers.advance(200ms);
    EXPECT_EQ(ids(s.center), QList<int>{1});

    // Created at 1 s, the error toast is due at 6 s.
    EXPECT_EQ(s.timers.steady(), 3600ms);
    s.timers.advance(6000ms - 3600ms - 1ms);
    EXPECT_FALSE(s.card(1)->isDismissing());
    s.timers.advance(1ms);
    EXPECT_TRUE(s.card(1)->isDismissing());
}

TEST(ToastLayer, ACardWaitingToBeClosedStaysUntilItIs) {
    Stack s;
    s.center.show(QStringLiteral("Изменение не сохранено"), ToastType::error, ToastStay::untilClosed);
    ToastCard* card = s.card(0);
    ASSERT_TRUE(card);
    // No expiry timer is started for such a toast, so the minute that follows has nothing to fire.
    EXPECT_EQ(s.timers.pending(), 0);
    s.timers.advance(60000ms);
    EXPECT_FALSE(card->isDismissing());
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(card->isDismissing());
    ASSERT_TRUE(waitUntil([&] { return s.timers.pending() == 1; }));
    s.timers.advance(200ms);
    EXPECT_TRUE(s.center.toasts().isEmpty());
}

TEST(ToastLayer, ACardIsDismissedOnce) {
    Stack s;
    s.center.show(QStringLiteral("Скопировано"), ToastType::info);
    ToastCard* card = s.card(0);
    ASSERT_TRUE(card);
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(card->isDismissing());
    // A second press during the exit animation, and the card's own timer, change nothing.
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    s.timers.advance(3400ms);
    ASSERT_TRUE(waitUntil([&] { return s.timers.pending() == 1; }));
    s.timers.advance(200ms);
    EXPECT_TRUE(s.center.toasts().isEmpty());
    EXPECT_EQ(s.timers.pending(), 0);
}

TEST(ToastLayer, AFifthToastPushesTheOldestOutAtOnce) {
    Stack s;
    for (int i = 0; i < 5; ++i) {
        s.center.show(QStringLiteral("Тост %1").arg(i), ToastType::success);
    }
    // The copy keeps the order and the pointers for the checks below, while the event loop runs in
    // between.
    const auto cards = s.layer.cards();
    ASSERT_EQ(cards.size(), 4);
    QList<int> shown;
    for (ToastCard* c : cards) {
        shown << c->toastId();
    }
    EXPECT_EQ(shown, (QList<int>{4, 3, 2, 1}));
    // The pushed-out card's timer is gone with it.
    EXPECT_EQ(s.timers.pending(), 4);
    // Cards move into place during their entry, so positions are compared only after the oldest
    // remaining card has finished its own.
    ASSERT_TRUE(waitUntil([&] { return cards.last()->entryProgress() == 1.0; }));
    // Newest on top.
    for (int i = 1; i < cards.size(); ++i) {
        EXPECT_LT(cards[i - 1]->y(), cards[i]->y());
    }
}

TEST(ToastLayer, StackWidthByWindowWidth) {
    struct Case {
        int window;
        QRect stackX; // left and width only
    };
    // A wide window keeps a 400 px stack 16 px from the right edge: at 1280 it starts at 864, at
    // 700 at 284. At 650 the stack fills the width less 10 px on each side, so the switch lies
    // above 650 and no higher than 700.
    const Case cases[] = {
        {1280, QRect(1280 - 16 - 400, 16, 400, 0)},
        {700, QRect(700 - 16 - 400, 16, 400, 0)},
        {650, QRect(10, 10, 630, 0)},
    };
    for (const auto& c : cases) {
        Stack s(c.window);
        s.center.show(QStringLiteral("Сообщение"), ToastType::warning);
        const QRect stack = s.layer.stackRect();
        EXPECT_EQ(stack.x(), c.stackX.x()) << c.window;
        EXPECT_EQ(stack.y(), c.stackX.y()) << c.window;
        EXPECT_EQ(stack.width(), c.stackX.width()) << c.window;
    }
}

} // namespace
