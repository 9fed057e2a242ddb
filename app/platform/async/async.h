#pragma once
// The async conventions of the program: flows are QCoro tasks; a flow nobody awaits is started
// through detach(), which hands an escaped exception to the global handler; code that resumes
// inside an object that may be gone checks a guard first.

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velmora::async {

using UnhandledHandler = std::function<void(std::exception_ptr)>;

// The handler that receives exceptions escaping detached tasks (set by the error handler at
// start-up; until then they are written to the error stream).
void setUnhandledHandler(UnhandledHandler handler);
void reportUnhandled(std::exception_ptr error);

// Starts a task that nobody awaits.
void detach(QCoro::Task<> task);

template <typename T> void detach(QCoro::Task<T> task) {
    detach([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)));
}

// Raised by withTimeout when the deadline passes first.
class TimeoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Suspends for the given time on the event loop.
QCoro::Task<> sleep(std::chrono::milliseconds duration);

// Lets the event loop run once (the next frame, for work that needs laid-out views).
QCoro::Task<> nextTurn();

// Liveness of an object across a suspension: true while the object exists.
class LifeGuard {
public:
    LifeGuard() : m_alive(std::make_shared<bool>(true)) {}
    ~LifeGuard() { *m_alive = false; }
    LifeGuard(const LifeGuard&) = delete;
    LifeGuard& operator=(const LifeGuard&) = delete;

    class Token {
    public:
        explicit Token(std::shared_ptr<bool> alive) : m_alive(std::move(alive)) {}
        bool alive() const { return *m_alive; }
        explicit operator bool() const { return alive(); }

    private:
        std::shared_ptr<bool> m_alive;
    };
    Token token() const { return Token(m_alive); }

private:
    std::shared_ptr<bool> m_alive;
};

} // namespace velmora::async
