// The sign-in card by keyboard and as assistive technology reads it: the mode switch is in the Tab
// cycle, and its segments are buttons with their selected state.

#include "components/login/login_auth_card.h"
#include "components/login/login_mode_switch.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_text_field.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Walks the sign-in card with the keyboard and then reads its mode switch through the
// accessibility interface. The first test follows the focus from the login field round the whole
// card and back, then changes the mode by key and by mouse. The second checks that each segment
// reports itself as a button with a selected state and that its press action works like a click.
TEST(LoginAuthCard, TabGoesRoundTheModeSwitchTooAndSpaceChoosesAMode) {
    test::OverlayWindow w;
    auto* card = new LoginAuthCard;
    w.host.setPage(card);
    w.host.activateWindow();
    // Keyboard focus belongs to the active window, so the walk cannot start before this one is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.host));
    QLineEdit* login = card->loginField()->edit();
    login->setFocus();
    QStringList order;
    // Ends when the focus is back on the login field. The empty list lets the first round start
    // there, and the limit of 12 stops a Tab chain that never returns.
    for (int i = 0; i < 12 && (order.isEmpty() || QApplication::focusWidget() != login); ++i) {
        // Each Tab goes to the widget that has the focus now, as a real key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->accessibleName();
    }
    EXPECT_EQ(order, (QStringList{"Пароль", "Показать пароль", "Войти", "Вход", "Регистрация", "Логин"}));

    QPushButton* registration = card->modeSwitch()->segment(LoginMode::registration);
    registration->setFocus();
    QTest::keyClick(registration, Qt::Key_Space);
    EXPECT_EQ(card->modeSwitch()->mode(), LoginMode::registration);
    EXPECT_EQ(card->submitButton()->text(), QStringLiteral("Создать аккаунт"));
    EXPECT_TRUE(registration->hasFocus());
    // A click gives the focus too, as to any button.
    QPushButton* loginSegment = card->modeSwitch()->segment(LoginMode::login);
    QTest::mouseClick(loginSegment, Qt::LeftButton);
    EXPECT_TRUE(loginSegment->hasFocus());
    EXPECT_EQ(card->modeSwitch()->mode(), LoginMode::login);
}

TEST(LoginAuthCard, TheSegmentsReadAsButtonsWithTheirSelectedState) {
    test::OverlayWindow w;
    auto* card = new LoginAuthCard;
    w.host.setPage(card);
    // Asks for the interface again each time, so the state is read after the latest change.
    const auto read = [&](LoginMode mode) {
        return QAccessible::queryAccessibleInterface(card->modeSwitch()->segment(mode));
    };
    for (const LoginMode mode : {LoginMode::login, LoginMode::registration}) {
        QAccessibleInterface* segment = read(mode);
        ASSERT_TRUE(segment);
        EXPECT_EQ(segment->role(), QAccessible::Button);
        EXPECT_TRUE(segment->state().selectable);
        EXPECT_TRUE(segment->state().focusable);
        EXPECT_FALSE(segment->state().checkable) << "not a check box";
    }
    EXPECT_EQ(read(LoginMode::login)->text(QAccessible::Name), QStringLiteral("Вход"));
    EXPECT_TRUE(read(LoginMode::login)->state().selected);
    EXPECT_FALSE(read(LoginMode::registration)->state().selected);

    // Its action chooses the mode, as a click does; pressing the chosen one keeps it.
    for (int round = 0; round < 2; ++round) {
        // The second round presses the segment already chosen, which must not switch it off as a
        // toggle would.
        read(LoginMode::registration)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(card->modeSwitch()->mode(), LoginMode::registration);
        EXPECT_TRUE(read(LoginMode::registration)->state().selected);
        EXPECT_FALSE(read(LoginMode::login)->state().selected);
    }
}

} // namespace
