#pragma once
// A clock and timers that move only when a test moves them: advance() moves both readings and
// fires, in order, every timer that falls due on the way.

#include "platform/time/clock.h"
#include "platform/time/ui_timers.h"

#include <atomic>
#include <vector>

namespace velmora {

class ManualClock : public Clock, public UiTimers {
public:
    explicit ManualClock(qint64 wallMicros = 0) : m_wall(wallMicros) {}

    qint64 wallMicros() const override { return m_wall.load(); }
    std::chrono::microseconds steady() const override { return std::chrono::microseconds(m_steady.load()); }
    std::unique_ptr<Handle> start(std::chrono::milliseconds delay, std::function<void()> fire) override;

    // Moves both readings forward, firing the timers due by then; a timer a callback starts
    // fires too when it falls due within the step.
    void advance(std::chrono::microseconds by);
    // Sets the wall time alone, as when the user changes the system's clock.
    void setWallMicros(qint64 micros) { m_wall = micros; }
    void setWallMs(qint64 ms) { m_wall = ms * 1000; }

    // Timers started and neither fired nor cancelled.
    int pending() const;

private:
    struct Entry;
    class EntryHandle;

    std::atomic<qint64> m_wall;
    std::atomic<qint64> m_steady{0};
    std::vector<std::shared_ptr<Entry>> m_entries;
};

} // namespace velmora
