#include "support/event_loop.h"

#include <QThread>

namespace velmora::test {

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds deadline) {
    QElapsedTimer timer;
    timer.start();
    while (!predicate()) {
        if (timer.elapsed() > deadline.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(200);
    }
    return true;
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
