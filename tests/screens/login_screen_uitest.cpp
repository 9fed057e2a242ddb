// The sign-in screen by keyboard alone: Tab reaches every control of it in reading order, and each
// stop reads by its name.

#include "components/login/login_auth_card.h"
#include "components/login/login_mode_switch.h"
#include "screens/login_screen.h"
#include "support/ui/overlay_window.h"
#include "support/ui/tab_walk.h"
#include "widgets/app_navigator.h"
#include "widgets/app_text_field.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

TEST(LoginScreenKeys, TabGoesRoundEveryControlInReadingOrderAndShiftTabBack) {
    OverlayWindow w;
    auto* navigator = new AppNavigator;
    w.host.setPage(navigator);
    // Nothing is submitted here, so the screen gets empty service dependencies and a bare label as
    // its next page.
    auto* screen = new LoginScreen({{}, [] { return new QLabel; }});
    navigator->push(screen);
    w.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.host));
    // Both walks start at the first mode segment, so the list of names below begins with "Вход".
    QWidget* start = screen->card()->modeSwitch()->segment(LoginMode::login);

    const TabCycle forward = walkTabs(start);
    // Asserted and not just expected: the names and the way back are compared with this cycle,
    // which means little unless Tab came round to its start.
    ASSERT_TRUE(forward.closed);
    QStringList names;
    for (QWidget* stop : forward.stops) {
        names << readingOf(stop).name;
    }
    EXPECT_EQ(names, (QStringList{"Вход", "Регистрация", "Логин", "Пароль", "Показать пароль", "Войти"}));
    EXPECT_EQ(unreadStops(forward.stops), QStringList());

    const TabCycle back = walkTabs(start, false);
    EXPECT_TRUE(back.closed);
    // Both walks share their start, so the backward one is compared with the forward cycle turned
    // round.
    EXPECT_EQ(back.stops, reversedCycle(forward.stops));
}

} // namespace
