#pragma once
// Runs work whose failure must not reach its caller (background paths such as the live stream),
// turning any failure into the neutral value of the result. The failure is not dropped: it goes
// to the caller's report, which logs it.

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace velmora {

class ErrorHandler {
public:
    using Report = std::function<void(std::exception_ptr)>;

    template <typename T> static T defaultValue() {
        if constexpr (std::is_same_v<T, void>) {
            return;
        } else {
            // false, 0, 0.0, the empty text, a new empty list or map; nothing for optionals.
            return T{};
        }
    }

    template <typename Action>
    static auto suppressAll(const Report& report, Action&& action) -> decltype(action()) {
        using R = decltype(action());
        try {
            return action();
        } catch (...) {
            report(std::current_exception());
            return defaultValue<R>();
        }
    }

    template <typename T> static QCoro::Task<T> suppressAllAsync(Report report, QCoro::Task<T> task) {
        try {
            if constexpr (std::is_same_v<T, void>) {
                co_await std::move(task);
                co_return;
            } else {
                co_return co_await std::move(task);
            }
        } catch (...) {
            report(std::current_exception());
        }
        if constexpr (!std::is_same_v<T, void>) {
            co_return defaultValue<T>();
        }
    }
};

} // namespace velmora
