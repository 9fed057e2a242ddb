// The flows of the cloud sync dialog. Each reads what it needs from the dialog before its first
// wait and checks that the dialog is still open after every wait; the cloud work itself runs on
// CloudSyncWork and ends the same way whether the dialog is there or not.

#include "components/sync/cloud_dialog_parts.h"
#include "components/sync/cloud_sync_dialog.h"
#include "components/sync/cloud_sync_prompts.h"
#include "components/sync/sync_key_setup.h"
#include "platform/errors/user_text_error.h"
#include "services/sync/cloud_sync_work.h"
#include "utils/file_logger.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/toast_center.h"

#include <QPushButton>

namespace velmora {

// Gathers key, state and cloud record in locals and hands them over as one View, so the dialog
// never shows a mix of old and new values.
QCoro::Task<> CloudSyncDialog::runRefresh(Self self) {
    self->m_loading = true;
    self->render();
    // Taken from the dialog before the first wait. Later steps use this reference even if the
    // dialog has gone, so the work must outlive it.
    CloudSyncWork& work = self->m_work;
    const QString projectId = self->m_project.id();
    const std::optional<QString> keyText = co_await work.sync().getKeyString();
    const std::optional<SyncState> state = work.sync().loadState(projectId);
    std::optional<CloudProjectRef> cloud;
    // Without a key the cloud is not asked at all, and the record stays empty.
    if (keyText) {
        cloud = co_await work.cloudRecord(projectId);
    }
    if (isOpen(self)) {
        View view;
        view.keyText = keyText;
        view.state = state;
        view.cloud = cloud;
        self->showView(std::move(view));
    }
}

// Forms a loop with resolveConflict(): a conflict leads to the question, and choosing to overwrite
// comes back here with force set. Should that upload conflict too, the question is asked again
// with the new revision.
QCoro::Task<> CloudSyncDialog::runUpload(Self self, bool force) {
    self->setBusy(true);
    CloudSyncWork& work = self->m_work;
    std::optional<CloudProjectRef> accepted;
    std::optional<std::int64_t> conflict;
    std::exception_ptr failure;
    // C++ does not allow co_await inside a catch handler, and the conflict path has to wait for a
    // dialog. The handlers therefore only record the outcome, and the branches after the try act
    // on it.
    try {
        accepted = co_await work.upload(self->m_project, force);
    } catch (const SyncConflictException& e) {
        conflict = e.revision();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isOpen(self)) {
        co_return;
    }
    if (accepted) {
        ToastWidget::show(self,
                          QStringLiteral("Проект выгружен в облако (ревизия %1)").arg(accepted->revision),
                          ToastType::success);
        // Reads the state again, so the revision on show is the one just accepted. The dialog
        // stays busy until this has finished.
        co_await runRefresh(self);
    } else if (conflict) {
        co_await resolveConflict(self, *conflict);
    } else if (failure) {
        ToastWidget::show(
            self,
            userTextLogged(work.logger(), QStringLiteral("Не удалось выгрузить проект в облако"), failure),
            ToastType::error);
    }
    // Checked again because the branches above wait too, and a download chosen in the conflict
    // dialog may have closed this one.
    if (isOpen(self)) {
        self->setBusy(false);
    }
}

// Returning without a choice leaves the cloud as it is. Control goes back to runUpload(), which
// then ends the busy state.
QCoro::Task<> CloudSyncDialog::resolveConflict(Self self, std::int64_t revision) {
    const std::optional<int> choice = co_await openChoiceDialog(self, conflictPrompt(revision));
    if (!isOpen(self) || !choice) {
        co_return;
    }
    if (*choice == static_cast<int>(ConflictChoice::download)) {
        co_await runDownload(self);
    } else if (*choice == static_cast<int>(ConflictChoice::overwrite)) {
        co_await runUpload(self, true);
    }
}

QCoro::Task<> CloudSyncDialog::runDownload(Self self) {
    self->setBusy(true);
    CloudSyncWork& work = self->m_work;
    bool done = false;
    bool undecryptable = false;
    std::exception_ptr failure;
    try {
        // Put in place by the project's id, into whatever holds the projects by then.
        QCoro::Task<ApiDocumentationProject> downloading =
            work.download(self->m_project.id(), DownloadPlacement::replaceInPlace);
        co_await std::move(downloading);
        // Reached only when the download did not throw, so a failure leaves done false and one of
        // the handlers sets the reason.
        done = true;
    } catch (const SyncDecryptException&) {
        // Kept apart from other failures because it has a remedy: the user is offered to delete
        // the cloud copy instead of seeing an error toast.
        undecryptable = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isOpen(self)) {
        co_return;
    }
    if (done) {
        ToastWidget::show(self, QStringLiteral("Проект обновлён из облака"), ToastType::success);
        // Closes the dialog with true, so the busy state is deliberately left on for a view that
        // is going away.
        self->m_modal.complete(true);
        co_return;
    }
    if (undecryptable) {
        co_await offerDeleteCloudCopy(self);
    } else if (failure) {
        ToastWidget::show(
            self,
            userTextLogged(work.logger(), QStringLiteral("Не удалось скачать проект из облака"), failure),
            ToastType::error);
    }
    if (isOpen(self)) {
        self->setBusy(false);
    }
}

QCoro::Task<> CloudSyncDialog::offerDeleteCloudCopy(Self self) {
    const std::optional<int> yes = co_await openChoiceDialog(self, decryptFailedPrompt());
    // An empty optional is unequal to 1, so closing the question counts as a refusal and nothing
    // is deleted.
    if (!isOpen(self) || yes != 1) {
        co_return;
    }
    CloudSyncWork& work = self->m_work;
    try {
        co_await work.deleteProject(self->m_project.id());
    } catch (...) {
        // The text is made before the check for an open dialog, so the error goes through the
        // logger call even after closing. Only the toast depends on the dialog.
        const QString text = userTextLogged(
            work.logger(), QStringLiteral("Не удалось удалить облачную копию"), std::current_exception());
        if (isOpen(self)) {
            ToastWidget::show(self, text, ToastType::error);
        }
        co_return;
    }
    if (isOpen(self)) {
        ToastWidget::show(self, QStringLiteral("Облачная копия удалена"), ToastType::success);
        co_await runRefresh(self);
    }
}

QCoro::Task<> CloudSyncDialog::runKeySetup(Self self, bool replace) {
    // Both are read before the key dialogs open, because self may be null once they return.
    SyncService& sync = self->m_work.sync();
    FileLogger* const logger = self->m_work.logger();
    // Replacing asks for the new key even though one is stored.
    std::optional<QString> key;
    if (replace) {
        key = co_await setUpSyncKey(self, sync, logger);
    } else {
        key = co_await ensureSyncKey(self, sync, logger);
    }
    if (!isOpen(self)) {
        co_return;
    }
    // Cloud data is checked against the key only if one was obtained. The refresh below runs
    // either way while the dialog is open.
    if (key) {
        co_await checkDataOfAnotherKey(self);
    }
    if (isOpen(self)) {
        co_await runRefresh(self);
    }
}

QCoro::Task<> CloudSyncDialog::checkDataOfAnotherKey(Self self) {
    CloudSyncWork& work = self->m_work;
    // Only copies the new key cannot open; copies that could not be fetched are left alone.
    const QStringList foreign = co_await work.projectsSealedWithAnotherKey();
    // With nothing sealed by another key there is no question to ask, so the prompt never shows a
    // count of zero.
    if (!isOpen(self) || foreign.isEmpty()) {
        co_return;
    }
    const std::optional<int> yes = co_await openChoiceDialog(self, dataOfAnotherKeyPrompt(foreign.size()));
    if (!isOpen(self) || yes != 1) {
        co_return;
    }
    co_await work.deleteProjects(foreign);
    if (isOpen(self)) {
        ToastWidget::show(self, QStringLiteral("Облачные копии удалены. Можно загрузить проекты заново."),
                          ToastType::success);
    }
}

QCoro::Task<> CloudSyncDialog::runKeyManagement(Self self) {
    // Needs a key to be present, as the optional is dereferenced unchecked. The copy keeps the
    // text valid through the wait, whatever happens to the dialog's own value.
    const QString keyText = *self->m_keyText;
    const std::optional<int> choice = co_await openChoiceDialog(self, keyManagementPrompt(keyText));
    if (!isOpen(self) || !choice) {
        co_return;
    }
    // Only these two choices lead on to another flow. Copying is handled by the prompt's own
    // button.
    if (*choice == KeyManagementChoice::replaceKey) {
        co_await runKeySetup(self, true);
    } else if (*choice == KeyManagementChoice::forget) {
        co_await forgetKey(self);
    }
}

// Runs in a fixed order: confirm, list the remote ids, forget the key, then offer to delete what
// was listed. The key is removed before the second question, so refusing that one keeps the cloud
// copies but does not bring the key back.
QCoro::Task<> CloudSyncDialog::forgetKey(Self self) {
    const bool confirmed = co_await showConfirmDialog(
        self, QStringLiteral("Удалить ключ?"),
        QStringLiteral("Проекты в облаке останутся, но расшифровать их без ключа будет "
                       "нельзя."),
        QStringLiteral("Удалить"));
    if (!isOpen(self) || !confirmed) {
        co_return;
    }
    CloudSyncWork& work = self->m_work;
    // Listed while the key is still stored.
    const QStringList ids = co_await work.sync().listRemoteProjectIds();
    std::exception_ptr failure;
    try {
        co_await work.sync().forgetKey();
    } catch (...) {
        // Stored for use after the handler, because the failure path waits for a refresh and
        // co_await is not allowed inside a catch.
        failure = std::current_exception();
    }
    if (failure) {
        if (isOpen(self)) {
            ToastWidget::show(
                self, userTextLogged(work.logger(), QStringLiteral("Не удалось забыть ключ"), failure),
                ToastType::error);
            co_await runRefresh(self);
        }
        co_return;
    }
    // The offer is skipped when the list is empty. With ids for three projects, the prompt says 3,
    // and a yes deletes exactly those three.
    if (isOpen(self) && !ids.isEmpty()) {
        const std::optional<int> yes = co_await openChoiceDialog(self, deleteAfterForgetPrompt(ids.size()));
        if (isOpen(self) && yes == 1) {
            co_await work.deleteProjects(ids);
            if (isOpen(self)) {
                ToastWidget::show(self, QStringLiteral("Облачные копии удалены"), ToastType::success);
            }
        }
    }
    // Runs after a yes, a no or no question at all, so the view catches up with the removed key in
    // each case.
    if (isOpen(self)) {
        co_await runRefresh(self);
    }
}

} // namespace velmora
