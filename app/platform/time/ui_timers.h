#pragma once
// Single-shot timers of the thread's event loop behind an interface: every wait a controller,
// a service or a view starts goes through one, so tests run it on a ManualClock.

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {

class UiTimers {
public:
    // A started timer; destroying it cancels it.
    class Handle {
    public:
        virtual ~Handle() = default;
    };

    virtual ~UiTimers() = default;
    virtual std::unique_ptr<Handle> start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

    // Timers of the event loop; they never fire before the delay is over.
    static UiTimers& system();

    // Completes once the delay is over; destroying the waiting task cancels the timer.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);
};

// One restartable wait, what a debounce or a retry keeps as a member: start() while it runs
// begins the wait again; the callback runs at most once per start.
class UiDelay {
public:
    UiDelay(UiTimers& timers, std::function<void()> fire);

    void start(std::chrono::milliseconds delay);
    void stop() { m_handle.reset(); }
    bool isActive() const { return m_handle != nullptr; }

private:
    UiTimers& m_timers;
    std::function<void()> m_fire;
    std::unique_ptr<UiTimers::Handle> m_handle;
};

} // namespace velmora
