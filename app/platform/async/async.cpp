#include "platform/async/async.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace velmora::async {

namespace {

UnhandledHandler& handlerSlot() {
    static UnhandledHandler handler;
    return handler;
}

QCoro::Task<> runDetached(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUnhandled(std::current_exception());
    }
}

} // namespace

void setUnhandledHandler(UnhandledHandler handler) {
    handlerSlot() = std::move(handler);
}

void reportUnhandled(std::exception_ptr error) {
    if (const auto& handler = handlerSlot()) {
        try {
            handler(error);
            return;
        } catch (...) {
            // A failing handler must not take the program down; fall through to the stream.
        }
    }
    // No handler yet (before start-up installs the one that logs) or a broken one: the error
    // stream is the only place left.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unhandled error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unhandled error of unknown type\n");
    }
}

void detach(QCoro::Task<> task) {
    [[maybe_unused]] auto running = runDetached(std::move(task));
}

QCoro::Task<> sleep(std::chrono::milliseconds duration) {
    QTimer timer;
    // Never early: callers rely on a minimum (the splash stays at least its time).
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

QCoro::Task<> nextTurn() {
    co_await sleep(std::chrono::milliseconds(0));
}

} // namespace velmora::async
