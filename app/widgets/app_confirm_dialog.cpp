#include "widgets/app_confirm_dialog.h"

#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_modal.h"

#include <QPushButton>

namespace velmora {

namespace {

QWidget* buildConfirm(const QString& title, const QString& message, const QString& confirmLabel, bool danger,
                      const ModalController<bool>& controller) {
    auto* body = new AppLabel(message, AppFonts::body(), &AppThemeContext::appTextSecondary);
    body->setObjectName(QStringLiteral("confirmMessage"));
    body->setElided(false);
    auto* cancel = AppButtonStyle::make(QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    auto* confirm = AppButtonStyle::make(confirmLabel, danger ? AppButtonStyle::Kind::danger
                                                              : AppButtonStyle::Kind::primary);
    confirm->setObjectName(QStringLiteral("confirmAccept"));
    QObject::connect(cancel, &QPushButton::clicked, cancel, [controller] { controller.complete(false); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [controller] { controller.complete(true); });
    auto* dialog = new AppDialog(
        {.title = title, .body = body, .actions = AppDialog::buttonRow({cancel, confirm}), .maxWidth = 440});
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    // The safe answer has the focus: Enter right away cancels.
    dialog->setFocusProxy(cancel);
    return dialog;
}

} // namespace

QCoro::Task<bool> showConfirmDialog(QWidget* context, QString title, QString message, QString confirmLabel,
                                    bool danger) {
    ModalOptions options;
    options.name = title;
    try {
        // A named builder and a task made before it is awaited: GCC 12 mishandles the
        // temporaries of a co_await expression (a lambda made inside one is destroyed twice).
        auto build = [title, message, confirmLabel, danger](ModalController<bool> controller) {
            return buildConfirm(title, message, confirmLabel, danger, controller);
        };
        QCoro::Task<std::optional<bool>> showing =
            showModal<bool>(context, std::move(build), std::move(options));
        const std::optional<bool> answer = co_await std::move(showing);
        co_return answer.value_or(false);
    } catch (const DialogTestHookError&) {
        throw; // a mistake in a test, not a dialog that failed
    } catch (...) {
        // Callers rely on an answer: a dialog that could not open is a "no", and the failure
        // goes to the global handler.
        async::reportUnhandled(std::current_exception());
    }
    co_return false;
}

} // namespace velmora
