#include "platform/time/manual_clock.h"
#include "screens/splash_screen.h"
#include "widgets/app_navigator.h"

#include "support/event_loop.h"

#include <QElapsedTimer>
#include <QLabel>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

QWidget* page(const char* name) {
    auto* w = new QLabel(QString::fromLatin1(name));
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QCoro::Task<bool> answer(bool value, bool fail) {
    if (fail) {
        throw std::runtime_error("unreadable user");
    }
    co_return value;
}

struct Case {
    bool stored;
    bool fails;
    const char* expected;
};

TEST(SplashScreen, LeadsOnAfterAtLeastItsMinimumWithNoWayBack) {
    for (const Case c : {Case{true, false, "main"}, Case{false, false, "login"}, Case{true, true, "login"}}) {
        AppNavigator navigator;
        navigator.resize(800, 600);
        navigator.push(
            new SplashScreen({[c] { return answer(c.stored, c.fails); }, [] { return page("main"); },
                              [] { return page("login"); }, std::chrono::milliseconds(300)}));
        QElapsedTimer clock;
        clock.start();
        navigator.show();
        ASSERT_TRUE(
            test::waitUntil([&] { return navigator.top()->objectName() == QLatin1String(c.expected); }));
        EXPECT_GE(clock.elapsed(), 295);
        EXPECT_EQ(navigator.depth(), 1);
        EXPECT_EQ(navigator.findChildren<SplashScreen*>().size(), 0);
    }
}

TEST(SplashScreen, GoneBeforeTheCheckEndsLeadsNowhere) {
    ManualClock clock;
    AppNavigator navigator;
    auto* splash =
        new SplashScreen({[] { return answer(true, false); }, [] { return page("main"); },
                          [] { return page("login"); }, std::chrono::milliseconds(200), nullptr, &clock});
    navigator.push(splash);
    navigator.show();
    navigator.replaceAll(page("other"));
    test::processPendingEvents();
    EXPECT_EQ(clock.pending(), 1) << "the check waits out its minimum";
    clock.advance(std::chrono::milliseconds(400));
    test::processPendingEvents();
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_EQ(navigator.top()->objectName(), QStringLiteral("other"));
}

} // namespace
