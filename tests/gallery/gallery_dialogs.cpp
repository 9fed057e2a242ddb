/*
 * Opens the kit's form, confirm and progress dialogs on the overlay host's page and drives two
 * forms into states that normally need a user. The form and confirm openers pass the dialog's task
 * to a detached coroutine that turns its result into a toast, so they return while the dialog is
 * still open. The two form openers then take the host's top layer, cast its card to a form and
 * submit it, which works only because the dialog is already in place when the show call returns.
 */
#include "gallery_dialogs.h"

#include "platform/async/async.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_progress_dialog.h"
#include "widgets/overlay_host.h"
#include "widgets/toast_center.h"

#include <QPushButton>

#include <chrono>

namespace velmora::gallery {

namespace {

AppFormDialogOptions collaborationForm() {
    return {.title = QStringLiteral("Новая коллаборация"),
            .icon = AppIcons::devices,
            .message = QStringLiteral("События, отправленные с ключом коллаборации, увидят все участники."),
            .submitLabel = QStringLiteral("Создать")};
}

// The lambda captures nothing and takes the context and task as parameters. A coroutine keeps its
// parameters in its own frame, whereas captures would vanish with the temporary closure once this
// statement ends.
void reportResult(QPointer<QWidget> context, QCoro::Task<std::optional<QString>> dialog) {
    async::detach([](QPointer<QWidget> where, QCoro::Task<std::optional<QString>> t) -> QCoro::Task<> {
        const std::optional<QString> name = co_await std::move(t);
        ToastWidget::show(where.data(), name ? *name : QString::fromUtf8("Отменено"),
                          name ? ToastType::success : ToastType::info);
    }(std::move(context), std::move(dialog)));
}

// Waits much longer than any look at the gallery takes.
QCoro::Task<std::optional<QString>> slowSubmit(QString name) {
    co_await async::sleep(std::chrono::hours(1));
    co_return name;
}

} // namespace

void openFormWithError(OverlayHost* host) {
    AppTextField* nameField = nullptr;
    reportResult(
        host->page(),
        showFormDialog<QString>(host->page(), collaborationForm(), [&nameField](AppFormDialog& form) {
            nameField = form.addField({.label = QStringLiteral("Название"),
                                       .placeholder = QStringLiteral("Например, QA Team"),
                                       .maxLength = 60});
            form.addField({.label = QStringLiteral("Описание"),
                           .kind = AppTextFieldKind::multiLine,
                           .placeholder = QStringLiteral("Необязательно")});
            // The submit callback runs after this function may have returned, so it holds the
            // field pointer by value. Capturing nameField by reference there would leave it
            // pointing at a dead stack variable.
            AppTextField* field = nameField;
            return [field]() -> std::optional<QString> {
                const QString name = field->text().trimmed();
                if (name.size() < 2) {
                    field->setError(QStringLiteral("Минимум 2 символа"));
                    return std::nullopt;
                }
                return name;
            };
        }));
    // The builder has filled nameField by now. "Q" has length 1 after trimming, below the minimum
    // of 2, so the submit sets the field error and returns nullopt instead of a name.
    if (nameField) {
        nameField->setText(QStringLiteral("Q"));
        if (auto* form = qobject_cast<AppFormDialog*>(host->topLayer()->card())) {
            form->submit();
        }
    }
}

void openBusyForm(OverlayHost* host) {
    reportResult(
        host->page(), showFormDialog<QString>(host->page(), collaborationForm(), [](AppFormDialog& form) {
            AppTextField* field = form.addField({.label = QStringLiteral("Название"), .maxLength = 60});
            field->setText(QStringLiteral("QA Team"));
            // The trimmed name is passed by value, so it stays alive in the coroutine frame during
            // the long wait.
            return [field] { return slowSubmit(field->text().trimmed()); };
        }));
    if (auto* form = qobject_cast<AppFormDialog*>(host->topLayer()->card())) {
        form->submit();
    }
}

void openConfirm(OverlayHost* host) {
    async::detach([](QPointer<QWidget> context, QCoro::Task<bool> t) -> QCoro::Task<> {
        const bool yes = co_await std::move(t);
        ToastWidget::show(context.data(), yes ? QString::fromUtf8("Удалено") : QString::fromUtf8("Отменено"),
                          yes ? ToastType::success : ToastType::info);
    }(host->page(), showConfirmDialog(
                        host->page(), QStringLiteral("Удалить коллаборацию?"),
                        QStringLiteral(
                            "Ссылка-приглашение перестанет работать, участники потеряют доступ."))));
}

void openProgress(OverlayHost* host) {
    // Held for the rest of the run; the gallery ends with the window.
    static AppProgressDialog progress;
    progress = showProgressDialog(host->page());
}

} // namespace velmora::gallery
