/*
 * Asks the user a question in a modal and hands the answer back through a coroutine, so the caller
 * simply awaits it and does the logging out or clearing itself. The logout question fits the
 * shared confirm dialog; the clear question can have three outcomes and builds its own content.
 * There a builder function makes the widgets, and each button reports through a copy of the
 * modal's controller: the delete buttons complete it with a scope, the cancel button dismisses it.
 */
#include "components/main_screen/main_screen_dialogs.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_button_style.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/app_dialog.h"
#include "widgets/app_label.h"
#include "widgets/app_modal.h"
#include "widgets/modal_guard_service.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace velmora {

QCoro::Task<bool> showMainScreenLogoutConfirmDialog(QWidget* context, bool allDevices) {
    // The flag changes only the wording; the result is the same yes or no, so the caller has to
    // remember which logout it asked about.
    if (allDevices) {
        co_return co_await showConfirmDialog(
            context, QStringLiteral("Выйти со всех устройств?"),
            QStringLiteral("Вы будете разлогинены на всех устройствах, включая текущее."),
            QStringLiteral("Выйти со всех"));
    }
    co_return co_await showConfirmDialog(context, QStringLiteral("Выход из аккаунта"),
                                         QStringLiteral("Вы уверены, что хотите выйти?"),
                                         QStringLiteral("Выйти"));
}

QCoro::Task<std::optional<MainScreenClearMessagesScope>>
showMainScreenClearMessagesDialog(QWidget* context, int activeCount, bool hasOtherSources, QString sourceName,
                                  int totalCount) {
    using Scope = MainScreenClearMessagesScope;
    // One substitution for all the parts: a source's name is the user's text and may hold "%1".
    const QString text =
        hasOtherSources
            ? QStringLiteral("В приложении есть логи других источников. Что именно удалить?\n") +
                  QStringLiteral("Текущий источник «%1»: %2 сообщ.\nВсего во всех источниках: %3 сообщ.")
                      .arg(sourceName, QString::number(activeCount), QString::number(totalCount))
            : QStringLiteral("Источник «%1»: %2 сообщ.\nЭто действие нельзя отменить.")
                  .arg(sourceName, QString::number(activeCount));
    ModalOptions options;
    options.name = QStringLiteral("Очистить логи?");
    // The builder holds copies of what it needs, so it does not depend on this function's local
    // variables when the modal calls it.
    auto build = [text, hasOtherSources, sourceName](ModalController<Scope> controller) -> QWidget* {
        auto* body = new AppLabel(text, AppFonts::body(), &AppThemeContext::appTextSecondary);
        body->setObjectName(QStringLiteral("clearMessage"));
        body->setElided(false);
        auto* cancel = AppButtonStyle::make(QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost);
        cancel->setObjectName(QStringLiteral("clearCancel"));
        // The button is also the connection's context, so the handler goes away with it. The
        // controller is captured by value because the click comes long after the builder has
        // returned.
        QObject::connect(cancel, &QPushButton::clicked, cancel, [controller] { controller.dismiss(); });
        QWidget* row = nullptr;
        if (hasOtherSources) {
            // The name goes in with a single arg call, so a source called "%1" appears on the
            // button exactly like that.
            auto* current = AppButtonStyle::make(QStringLiteral("Только «%1»").arg(sourceName),
                                                 AppButtonStyle::Kind::secondary);
            current->setObjectName(QStringLiteral("clearCurrent"));
            auto* all = AppButtonStyle::make(QStringLiteral("Все логи"), AppButtonStyle::Kind::danger);
            all->setObjectName(QStringLiteral("clearAll"));
            QObject::connect(current, &QPushButton::clicked, current,
                             [controller] { controller.complete(Scope::currentSource); });
            QObject::connect(all, &QPushButton::clicked, all,
                             [controller] { controller.complete(Scope::allSources); });
            row = AppDialog::buttonRow({cancel, current, all});
        } else {
            auto* clear = AppButtonStyle::make(QStringLiteral("Очистить"), AppButtonStyle::Kind::danger);
            // Has the same object name as the "only this source" button of the other layout,
            // because both complete with currentSource; the two are never built together.
            clear->setObjectName(QStringLiteral("clearCurrent"));
            QObject::connect(clear, &QPushButton::clicked, clear,
                             [controller] { controller.complete(Scope::currentSource); });
            row = AppDialog::buttonRow({cancel, clear});
        }
        auto* dialog = new AppDialog(
            {.title = QStringLiteral("Очистить логи?"), .body = body, .actions = row, .maxWidth = 480});
        dialog->setObjectName(QStringLiteral("clearDialog"));
        // Focus given to the dialog lands on the cancel button and not on one that deletes
        // messages.
        dialog->setFocusProxy(cancel);
        return dialog;
    };
    // The builder and the options are not used after this point, so they are moved into the call.
    co_return co_await showModal<Scope>(context, std::move(build), std::move(options));
}

} // namespace velmora
