#include "support/event_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace velmora::test {

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds deadline) {
    QElapsedTimer timer;
    timer.start();
    const bool hasLoop = QAbstractEventDispatcher::instance() != nullptr;
    // Wakes the loop to look again at what other threads and processes change without an event.
    QTimer poll;
    if (hasLoop) {
        poll.setTimerType(Qt::PreciseTimer);
        poll.start(1);
    }
    while (!predicate()) {
        if (timer.elapsed() > deadline.count()) {
            return false;
        }
        if (!hasLoop) {
            QThread::yieldCurrentThread(); // nothing to wait on in a thread without an event loop
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void processPendingEvents() {
    // A round delivers what was posted before it; the next ones what that posted in turn (a
    // layout asking its parent's layout again, a deletion after a close).
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

namespace {

QCoro::Task<> collectVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

} // namespace

void runTask(QCoro::Task<> task, std::chrono::milliseconds deadline) {
    std::exception_ptr error;
    bool done = false;
    auto running = collectVoid(std::move(task), &error, &done);
    if (!waitUntil([&] { return done; }, deadline)) {
        throw std::runtime_error("task did not finish before the deadline");
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace velmora::test
