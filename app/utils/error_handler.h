#pragma once
// Runs work whose failure must not reach its caller (background paths such as the live stream),
// turning any failure into the neutral value of the result.

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <exception>
#include <optional>
#include <type_traits>

namespace velmora {

class ErrorHandler {
public:
    // The text of a failure as the log and the error box show it.
    static QString describe(std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("unknown error");
        }
    }

    template <typename T> static T defaultValue() {
        if constexpr (std::is_same_v<T, void>) {
            return;
        } else {
            // false, 0, 0.0, the empty text, a new empty list or map; nothing for optionals.
            return T{};
        }
    }

    template <typename Action> static auto suppressAll(Action&& action) -> decltype(action()) {
        using R = decltype(action());
        try {
            return action();
        } catch (...) {
            return defaultValue<R>();
        }
    }

    template <typename T> static QCoro::Task<T> suppressAllAsync(QCoro::Task<T> task) {
        try {
            if constexpr (std::is_same_v<T, void>) {
                co_await std::move(task);
                co_return;
            } else {
                co_return co_await std::move(task);
            }
        } catch (...) {
        }
        if constexpr (!std::is_same_v<T, void>) {
            co_return defaultValue<T>();
        }
    }
};

} // namespace velmora
