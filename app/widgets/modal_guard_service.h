#pragma once
// Keyed dialogs that open at most once per window: a second request under a key whose dialog is
// open completes at once with nothing. The open dialogs themselves are the record, so the key frees
// the moment its dialog closes, and closing every dialog of the window frees every key.

#include "widgets/app_modal.h"

#include <QString>

#include <optional>

namespace velmora {

class ModalGuardService {
public:
    template <typename T, typename Build>
    static QCoro::Task<std::optional<T>> showGuarded(QWidget* context, QString key, Build build,
                                                     ModalOptions options = {}) {
        if (isOpen(context, key)) {
            co_return std::nullopt;
        }
        options.guardKey = std::move(key);
        co_return co_await showModal<T>(context, std::move(build), std::move(options));
    }

    template <typename T, typename Build>
    static QCoro::Task<std::optional<T>> showGuarded(QWidget* context, QString key, Build build,
                                                     bool barrierDismissible) {
        ModalOptions options;
        options.barrierDismissible = barrierDismissible;
        return showGuarded<T>(context, std::move(key), std::move(build), std::move(options));
    }

    // Whether the dialog of the key is open in the context's window.
    static bool isOpen(const QWidget* context, const QString& key);
};

} // namespace velmora
