#include "platform/time/ui_timers.h"

#include <QObject>
#include <QTimer>

#include <coroutine>

namespace velmora {

namespace {

// The timer's callback is bound to a guard object: destroying the handle (even from inside the
// callback) destroys the guard, which cancels a timer that has not fired yet.
class QtHandle : public UiTimers::Handle {
public:
    QtHandle(std::chrono::milliseconds delay, std::function<void()> fire) {
        // Precise: a coarse timer may fire up to 5 % before the delay is over.
        QTimer::singleShot(delay, Qt::PreciseTimer, &m_guard, std::move(fire));
    }

private:
    QObject m_guard;
};

class QtTimers : public UiTimers {
public:
    std::unique_ptr<Handle> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        return std::make_unique<QtHandle>(delay, std::move(fire));
    }
};

} // namespace

UiTimers& UiTimers::system() {
    static QtTimers timers;
    return timers;
}

namespace {

struct TimerAwaiter {
    UiTimers& timers;
    std::chrono::milliseconds delay;
    std::unique_ptr<UiTimers::Handle> handle;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        handle = timers.start(delay, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> UiTimers::sleep(std::chrono::milliseconds delay) {
    co_await TimerAwaiter{*this, delay, nullptr};
}

UiDelay::UiDelay(UiTimers& timers, std::function<void()> fire) : m_timers(timers), m_fire(std::move(fire)) {}

void UiDelay::start(std::chrono::milliseconds delay) {
    m_handle.reset();
    m_handle = m_timers.start(delay, [this] {
        // Inactive while the callback runs (it may start the wait again or destroy the owner).
        const auto fired = std::move(m_handle);
        m_fire();
    });
}

} // namespace velmora
