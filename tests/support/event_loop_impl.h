#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <stdexcept>

namespace velmora::test {

template <typename T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds deadline) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [&](QCoro::Task<T> t) -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(t));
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
    return std::move(*value);
}

} // namespace velmora::test
