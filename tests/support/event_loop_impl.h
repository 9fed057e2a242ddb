#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <stdexcept>

namespace velmora::test {

namespace detail {

// A plain function, not a lambda: a coroutine lambda's captures die with the closure, which would
// leave the resumed coroutine reading freed memory.
template <typename T>
QCoro::Task<> collect(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done) {
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

} // namespace detail

template <typename T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds deadline) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto running = detail::collect(std::move(task), &value, &error, &done);
    if (!waitUntil([&] { return done; }, deadline)) {
        throw std::runtime_error("task did not finish before the deadline");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*value);
}

} // namespace velmora::test
