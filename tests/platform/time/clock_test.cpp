/*
 * Checks clock readings and timers, largely on a clock moved by hand, so that due times are tested
 * to the millisecond without waiting. ManualClock has a wall reading that can be set and a steady
 * reading that this leaves alone; its timers follow the steady one. UiDelay is tested on top of it
 * as a single wait that can be restarted or stopped. The system timers are measured against real
 * elapsed time while the event loop runs.
 */
#include "platform/time/manual_clock.h"
#include "support/event_loop.h"

#include <QElapsedTimer>
#include <QStringList>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

TEST(Clock, WallMillisecondsRoundDownAlsoBeforeTheEpoch) {
    const struct {
        qint64 micros;
        qint64 ms;
    } cases[] = {{0, 0}, {999, 0}, {1500, 1}, {-1, -1}, {-1000, -1}, {-1500, -2}};
    // The rounding goes towards minus infinity, where integer division in C++ goes towards zero:
    // -1500 microseconds give -2, not -1, and -1 gives -1, not 0.
    for (const auto& c : cases) {
        EXPECT_EQ(ManualClock(c.micros).wallMs(), c.ms) << c.micros;
    }
    EXPECT_EQ(ManualClock(1'700'000'000'123'456).wallTime().toMSecsSinceEpoch(), 1'700'000'000'123);
}

TEST(ManualClock, AdvanceFiresWhatFallsDueInOrderAndMovesBothReadings) {
    ManualClock clock(5'000'000);
    QStringList fired;
    std::unique_ptr<UiTimers::Handle> chained;
    // The handles are kept in locals because dropping one cancels its timer.
    const auto late = clock.start(30ms, [&] { fired << QStringLiteral("late"); });
    const auto first = clock.start(10ms, [&] {
        fired << QStringLiteral("first %1").arg(clock.steady().count());
        // Started from a callback and due within the same step: it fires in that step.
        chained = clock.start(5ms, [&] { fired << QStringLiteral("chained %1").arg(clock.wallMicros()); });
    });
    const auto twin = clock.start(10ms, [&] { fired << QStringLiteral("twin"); });
    auto cancelled = clock.start(20ms, [&] { fired << QStringLiteral("cancelled"); });
    cancelled.reset();
    EXPECT_EQ(clock.pending(), 3);

    clock.advance(29ms);
    // Timers due together fire in the order they were started. In a callback the clock stands at
    // that timer's due time, not at the end of the step: "chained" starts at 10 ms, falls due at
    // 15 ms and reads 5,000,000 + 15,000 microseconds.
    EXPECT_EQ(fired, (QStringList{QStringLiteral("first 10000"), QStringLiteral("twin"),
                                  QStringLiteral("chained 5015000")}));
    EXPECT_EQ(clock.steady(), 29ms);
    EXPECT_EQ(clock.wallMicros(), 5'029'000);
    EXPECT_EQ(clock.pending(), 1);

    clock.setWallMicros(1'000); // the user set the system clock back
    EXPECT_EQ(clock.steady(), 29ms);
    // Steady time reaches 30 ms, so "late" fires although the wall clock went back.
    clock.advance(1ms);
    EXPECT_EQ(fired.last(), QStringLiteral("late"));
    EXPECT_EQ(clock.wallMicros(), 2'000);
    EXPECT_EQ(clock.pending(), 0);
}

TEST(UiDelay, StartAgainWaitsAnewAndStopCancels) {
    ManualClock clock;
    int fired = 0;
    // Starts as true so that the false expected below can come only from the callback.
    bool activeWhileFiring = true;
    UiDelay delay(clock, [&] {
        ++fired;
        activeWhileFiring = delay.isActive();
    });
    delay.start(100ms);
    clock.advance(60ms);
    delay.start(100ms);
    clock.advance(99ms);
    // Steady time is 159 ms: the first start was due at 100, the second is due at 160.
    EXPECT_EQ(fired, 0) << "the first start's wait was replaced";
    EXPECT_TRUE(delay.isActive());
    clock.advance(1ms);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(activeWhileFiring);
    EXPECT_FALSE(delay.isActive());

    delay.start(10ms);
    delay.stop();
    clock.advance(1s);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(clock.pending(), 0);
}

TEST(UiDelay, TheCallbackMayStartItAgain) {
    ManualClock clock;
    QList<qint64> at;
    UiDelay delay(clock, [&] {
        // Each restart counts from the due time being handled, so one step of a second yields 7,
        // 14 and 21.
        at << clock.steady().count() / 1000;
        if (at.size() < 3) {
            delay.start(7ms);
        }
    });
    delay.start(7ms);
    clock.advance(1s);
    EXPECT_EQ(at, (QList<qint64>{7, 14, 21}));
}

TEST(UiTimers, SystemTimersNeverFireEarlyAndMayBeDroppedFromTheirCallback) {
    QElapsedTimer since;
    since.start();
    qint64 firedAfter = -1;
    std::unique_ptr<UiTimers::Handle> handle = UiTimers::system().start(40ms, [&] {
        // Recorded before the reset, as dropping the handle may destroy this callback and its
        // captures.
        firedAfter = since.elapsed();
        handle.reset();
    });
    bool cancelledFired = false;
    UiTimers::system().start(1ms, [&] { cancelledFired = true; }).reset();
    ASSERT_TRUE(test::waitUntil([&] { return firedAfter >= 0; }));
    EXPECT_GE(firedAfter, 40);
    EXPECT_FALSE(handle);
    EXPECT_FALSE(cancelledFired);

    since.restart();
    test::runTask(UiTimers::system().sleep(25ms));
    EXPECT_GE(since.elapsed(), 25);
}

TEST(UiTimers, SleepOnAManualClockEndsWhenTheClockGetsThere) {
    ManualClock clock;
    bool done = false;
    // The clock and the flag are parameters, not captures: the lambda object is gone after this
    // statement, while the coroutine keeps its parameters until it resumes.
    auto task = [](UiTimers& timers, bool& flag) -> QCoro::Task<> {
        co_await timers.sleep(50ms);
        flag = true;
    }(clock, done);
    clock.advance(49ms);
    EXPECT_FALSE(done);
    clock.advance(1ms);
    EXPECT_TRUE(done);
}

} // namespace
