#include "widgets/ui_timers.h"

#include <QObject>
#include <QTimer>

namespace velmora {

namespace {

// The timer's callback is bound to a guard object: destroying the handle (even from inside the
// callback) destroys the guard, which cancels a timer that has not fired yet.
class QtHandle : public UiTimers::Handle {
public:
    QtHandle(std::chrono::milliseconds delay, std::function<void()> fire) {
        QTimer::singleShot(delay, &m_guard, std::move(fire));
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

} // namespace velmora
