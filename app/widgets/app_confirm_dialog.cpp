#include "widgets/app_confirm_dialog.h"

#include "platform/async/async.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_modal.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace velmora {

namespace {

QWidget* buildConfirm(const QString& title, const QString& message, const QString& confirmLabel,
                      const ModalController<bool>& controller) {
    auto* body = new AppLabel(message, AppFonts::body(), &AppThemeContext::appTextSecondary);
    body->setObjectName(QStringLiteral("confirmMessage"));
    body->setElided(false);
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    auto* cancel = AppButtonStyle::make(QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost, actions);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    cancel->setAccessibleName(cancel->text());
    auto* confirm = AppButtonStyle::make(confirmLabel, AppButtonStyle::Kind::danger, actions);
    confirm->setObjectName(QStringLiteral("confirmAccept"));
    confirm->setAccessibleName(confirmLabel);
    row->addWidget(cancel);
    row->addWidget(confirm);
    QObject::connect(cancel, &QPushButton::clicked, cancel, [controller] { controller.complete(false); });
    QObject::connect(confirm, &QPushButton::clicked, confirm, [controller] { controller.complete(true); });
    auto* dialog = new AppDialog({.title = title, .body = body, .actions = actions, .maxWidth = 440});
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    // The safe answer has the focus: Enter right away cancels.
    dialog->setFocusProxy(cancel);
    return dialog;
}

} // namespace

QCoro::Task<bool> showConfirmDialog(QWidget* context, QString title, QString message, QString confirmLabel) {
    ModalOptions options;
    options.name = title;
    try {
        const std::optional<bool> answer = co_await showModal<bool>(
            context,
            [title, message, confirmLabel](ModalController<bool> controller) {
                return buildConfirm(title, message, confirmLabel, controller);
            },
            std::move(options));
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
