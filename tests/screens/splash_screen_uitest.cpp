/*
 * Runs the splash screen inside a navigator and checks where it leads, how long it holds and what
 * it repaints. A splash gets a session check, two page makers and a minimum time, and the checks
 * read the outcome from the object name of the navigator's top page. The first test runs on real
 * time. The others hand the splash a manual clock, so its wait ends only when the test advances
 * that clock, and pending events must be processed afterwards before the result can be read.
 */
#include "platform/time/manual_clock.h"
#include "screens/splash_screen.h"
#include "widgets/app_navigator.h"

#include "support/event_loop.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;

namespace {

// The object name repeats the label text because the tests identify the navigator's top page by
// it. The label has no parent when it is returned.
QWidget* page(const char* name) {
    auto* w = new QLabel(QString::fromLatin1(name));
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The co_return makes this a coroutine, so the throw is kept in the task and surfaces where the
// task is awaited, not where answer() is called. That is how a failing check is played.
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

// A stored session leads to main; no session and a failing check both lead to login.
TEST(SplashScreen, LeadsOnAfterAtLeastItsMinimumWithNoWayBack) {
    for (const Case c : {Case{true, false, "main"}, Case{false, false, "login"}, Case{true, true, "login"}}) {
        AppNavigator navigator;
        navigator.resize(800, 600);
        navigator.push(
            new SplashScreen({[c] { return answer(c.stored, c.fails); }, [] { return page("main"); },
                              [] { return page("login"); }, std::chrono::milliseconds(300)}));
        QElapsedTimer clock;
        // Started before show(), so the measured time covers the splash's whole visible life.
        clock.start();
        navigator.show();
        ASSERT_TRUE(
            test::waitUntil([&] { return navigator.top()->objectName() == QLatin1String(c.expected); }));
        // 5 ms of slack under the 300 ms minimum.
        EXPECT_GE(clock.elapsed(), 295);
        EXPECT_EQ(navigator.depth(), 1);
        EXPECT_EQ(navigator.findChildren<SplashScreen*>().size(), 0);
    }
}

TEST(SplashScreen, GoneBeforeTheCheckEndsLeadsNowhere) {
    // Declared before the navigator and so destroyed after it: the splash holds a pointer to this
    // clock.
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
    // 400 ms is well past the 200 ms minimum, so the wait that outlived the splash now ends and
    // must not touch the top page.
    clock.advance(std::chrono::milliseconds(400));
    test::processPendingEvents();
    EXPECT_EQ(clock.pending(), 0);
    EXPECT_EQ(navigator.top()->objectName(), QStringLiteral("other"));
}

TEST(SplashScreen, GoneBeforeItsMinimumLeavesNoPageBehind) {
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored session" : "no session");
        ManualClock clock;
        AppNavigator navigator;
        // Counts main and login pages that exist: up when one is made, down when it is destroyed.
        // Zero at the end allows both outcomes, no page made at all or one made and then deleted.
        int living = 0;
        const auto counted = [&living](const char* name) {
            QWidget* w = page(name);
            ++living;
            QObject::connect(w, &QObject::destroyed, [&living] { --living; });
            return w;
        };
        navigator.push(new SplashScreen({[stored] { return answer(stored, false); },
                                         [&] { return counted("main"); }, [&] { return counted("login"); },
                                         std::chrono::milliseconds(200), nullptr, &clock}));
        navigator.show();
        // Lets the shown splash get into its wait before it is replaced; the test above replaces
        // it without this step.
        test::processPendingEvents();
        navigator.replaceAll(page("other"));
        clock.advance(std::chrono::milliseconds(400));
        test::processPendingEvents();
        EXPECT_EQ(living, 0);
        EXPECT_EQ(navigator.top()->objectName(), QStringLiteral("other"));
        EXPECT_EQ(navigator.depth(), 1);
    }
}

// Records the area of each paint of a widget.
class PaintLog : public QObject {
public:
    std::vector<QRect> areas;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            areas.push_back(static_cast<QPaintEvent*>(event)->rect());
        }
        // The base class returns false, so the event goes on to the widget and the painting itself
        // is unchanged.
        return QObject::eventFilter(watched, event);
    }
};

TEST(SplashScreen, FramesRepaintOnlyWhatMoves) {
    ManualClock clock; // the minimum never passes: the splash stays
    AppNavigator navigator;
    navigator.resize(1280, 720);
    auto* splash =
        new SplashScreen({[] { return answer(false, false); }, [] { return page("main"); },
                          [] { return page("login"); }, std::chrono::milliseconds(200), nullptr, &clock});
    PaintLog log;
    // Installed before the push and the show, so the first paint is logged too.
    splash->installEventFilter(&log);
    navigator.push(splash);
    navigator.show();
    const auto ringSized = [](const QRect& r) { return r.width() <= 40 && r.height() <= 40; };
    // The intro's frames, then the ring's: wait for a few of the ring's in a row.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto& a = log.areas;
            // The size check comes first because end() - 3 needs at least three entries.
            return a.size() >= 4 && std::all_of(a.end() - 3, a.end(), ringSized);
        },
        std::chrono::seconds(10)));
    const QRect whole = splash->rect();
    const auto wholeFrames = std::count(log.areas.begin(), log.areas.end(), whole);
    EXPECT_LE(wholeFrames, 2) << "frames: " << log.areas.size();
    // The intro repainted the logo's area: more than the ring, far less than the window.
    EXPECT_TRUE(std::any_of(log.areas.begin(), log.areas.end(), [&](const QRect& r) {
        // For a splash filling the 1280 x 720 window the limit is 921600 / 4 = 230400 square
        // pixels.
        return !ringSized(r) && r.width() * r.height() < whole.width() * whole.height() / 4;
    }));
    // The check's wait ends, with the splash gone.
    navigator.replaceAll(page("other"));
    clock.advance(std::chrono::milliseconds(400));
    test::processPendingEvents();
}

} // namespace
