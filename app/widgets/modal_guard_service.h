#pragma once
// Keyed dialogs that open at most once: a second request under a key whose dialog is open
// completes at once with nothing.

#include "widgets/app_modal.h"

#include <QString>

#include <optional>

namespace velmora {

class ModalGuardService {
public:
    template <typename T, typename Build>
    static QCoro::Task<std::optional<T>> showGuarded(QWidget* context, QString key, Build build,
                                                     ModalOptions options = {}) {
        const std::optional<quint64> ticket = open(key);
        if (!ticket) {
            co_return std::nullopt;
        }
        // The key frees as soon as the dialog closes, not when the caller resumes.
        options.onClose = [key, t = *ticket] { release(key, t); };
        try {
            auto result = co_await showModal<T>(context, std::move(build), std::move(options));
            release(key, *ticket);
            co_return result;
        } catch (...) {
            release(key, *ticket);
            throw;
        }
    }

    template <typename T, typename Build>
    static QCoro::Task<std::optional<T>> showGuarded(QWidget* context, QString key, Build build,
                                                     bool barrierDismissible) {
        ModalOptions options;
        options.barrierDismissible = barrierDismissible;
        return showGuarded<T>(context, std::move(key), std::move(build), std::move(options));
    }

    static bool isOpen(const QString& key);
    // Forgets every key.
    static void reset();

private:
    static std::optional<quint64> open(const QString& key);
    // Only the open that set the key clears it: after a reset, a stale close leaves a newer
    // open of the same key in place.
    static void release(const QString& key, quint64 ticket);
};

} // namespace velmora
