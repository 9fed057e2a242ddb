#pragma once
// A one-way gate for fake services: tasks that wait on it stay suspended until the test opens
// it, then go on through the event loop. Waiting costs nothing while it is shut.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QPromise>

#include <memory>

namespace velmora::test {

class Latch {
public:
    Latch() { m_opened->start(); }

    // Completes once the latch is open (at once when it already is).
    QCoro::Task<> wait() const {
        const auto opened = m_opened; // the task may outlive the latch
        co_await opened->future();
    }
    void open() {
        if (!isOpen()) {
            m_opened->finish();
        }
    }
    bool isOpen() const { return m_opened->future().isFinished(); }

private:
    std::shared_ptr<QPromise<void>> m_opened = std::make_shared<QPromise<void>>();
};

} // namespace velmora::test
