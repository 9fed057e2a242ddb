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

void runTask(QCoro::Task<> task, std::chrono::milliseconds deadline) {
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }(std::move(task));
    if (!waitUntil([&] { return done; }, deadline)) {
        throw std::runtime_error("task did not finish before the deadline");
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace velmora::test
