// The flows of the cloud sync dialog. Each reads what it needs from the dialog before its first
// wait and checks that the dialog is still open after every wait; the cloud work itself runs on
// CloudSyncWork and ends the same way whether the dialog is there or not.

#include "services/sync/cloud_sync_work.h"
#include "services/sync/sync_crypto.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/cloud_dialog_parts.h"
#include "widgets/cloud_sync_dialog.h"
#include "widgets/sync_key_setup.h"
#include "widgets/toast_center.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

namespace velmora {

namespace {

// The values start at 1 because the copy button of the same dialog carries 0.
enum KeyChoice { replaceKey = 1, forget = 2 };

void toast(QWidget* dialog, const QString& text, ToastType type) {
    ToastWidget::show(dialog, text, type);
}

// The buttons carry ConflictChoice values as plain numbers, which resolveConflict casts the same
// way to compare. The revision is the one that came with the conflict.
ChoiceDialogSpec conflictSpec(std::int64_t revision) {
    return ChoiceDialogSpec{
        .title = QStringLiteral("Конфликт версий"),
        .text = QStringLiteral("В облаке уже есть более новая версия (ревизия %1). Можно скачать её или "
                               "перезаписать своей.")
                    .arg(revision),
        .buttons = {{QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost,
                     static_cast<int>(ConflictChoice::cancel), QStringLiteral("conflictCancel")},
                    {QStringLiteral("Скачать серверную"), AppButtonStyle::Kind::secondary,
                     static_cast<int>(ConflictChoice::download), QStringLiteral("conflictDownload")},
                    {QStringLiteral("Перезаписать сервер"), AppButtonStyle::Kind::danger,
                     static_cast<int>(ConflictChoice::overwrite), QStringLiteral("conflictOverwrite")}},
        .icon = AppIcons::warningAmber,
        .maxWidth = 500,
        .objectName = QStringLiteral("conflictDialog")};
}

// The answer 1 means delete. The caller treats 0 and a dialog closed without an answer alike, as
// keeping the copy.
ChoiceDialogSpec decryptFailedSpec() {
    return ChoiceDialogSpec{
        .title = QStringLiteral("Не удалось расшифровать"),
        .text = QStringLiteral("Данные в облаке зашифрованы другим ключом. Чтобы загрузить проект с "
                               "текущим ключом, удалите старую облачную копию."),
        .buttons = {{QStringLiteral("Отмена"), AppButtonStyle::Kind::ghost, 0, QStringLiteral("decryptKeep")},
                    {QStringLiteral("Удалить из облака"), AppButtonStyle::Kind::danger, 1,
                     QStringLiteral("decryptDelete")}},
        .icon = AppIcons::lock,
        .objectName = QStringLiteral("decryptFailedDialog")};
}

ChoiceDialogSpec foreignDataSpec(qsizetype count) {
    return ChoiceDialogSpec{
        .title = QStringLiteral("В облаке уже есть данные"),
        .text = QStringLiteral("Найдено проектов: %1. Если они зашифрованы другим ключом, открыть их "
                               "новым не получится. Можно удалить облачные копии и загрузить проекты "
                               "заново.")
                    .arg(count),
        .buttons = {{QStringLiteral("Оставить"), AppButtonStyle::Kind::ghost, 0,
                     QStringLiteral("foreignKeep")},
                    {QStringLiteral("Удалить из облака"), AppButtonStyle::Kind::danger, 1,
                     QStringLiteral("foreignDelete")}},
        .icon = AppIcons::cloud,
        .objectName = QStringLiteral("foreignDataDialog")};
}

// Both lambdas hold their own copy of the key text, so they do not depend on the caller's string
// when they run. The box shows the key formatted for reading, while the copy button puts the plain
// text on the clipboard.
ChoiceDialogSpec keyManagementSpec(const QString& keyText) {
    return ChoiceDialogSpec{
        .title = QStringLiteral("Ключ синхронизации"),
        .buttons = {{QStringLiteral("Копировать"), AppButtonStyle::Kind::secondary, 0,
                     QStringLiteral("keyCopy"),
                     [keyText](QPushButton* button) {
                         // The undivided key text, not the display form.
                         QGuiApplication::clipboard()->setText(keyText);
                         ToastWidget::show(button, QStringLiteral("Ключ скопирован"), ToastType::success);
                     }},
                    {QStringLiteral("Другой ключ"), AppButtonStyle::Kind::secondary, KeyChoice::replaceKey,
                     QStringLiteral("keyReplace")},
                    {QStringLiteral("Удалить"),
                     AppButtonStyle::Kind::ghost,
                     KeyChoice::forget,
                     QStringLiteral("keyForget"),
                     {},
                     true}},
        .extra = [keyText] { return keyTextBox(SyncCrypto::formatKeyForDisplay(keyText)); },
        .icon = AppIcons::key,
        .maxWidth = 520,
        .objectName = QStringLiteral("keyManagementDialog")};
}

// Shown once the key is already gone, so the count has to come from a list made earlier.
ChoiceDialogSpec forgetDeleteSpec(qsizetype count) {
    return ChoiceDialogSpec{
        .title = QStringLiteral("Удалить проекты из облака?"),
        .text = QStringLiteral("Ключ удалён. В облаке осталось %1 проект(ов), зашифрованных этим ключом "
                               "— открыть их больше не получится. Удалить их из облака?")
                    .arg(count),
        .buttons = {{QStringLiteral("Оставить"), AppButtonStyle::Kind::ghost, 0,
                     QStringLiteral("forgetKeep")},
                    {QStringLiteral("Удалить"), AppButtonStyle::Kind::danger, 1,
                     QStringLiteral("forgetDelete")}},
        .icon = AppIcons::deleteOutline,
        .objectName = QStringLiteral("forgetDeleteDialog")};
}

} // namespace

// Gathers the key, the local state and the cloud record in local variables and stores them in the
// dialog together after the last wait. The dialog is drawn twice, first as loading and then with
// the complete result, and never with half of the new values.
QCoro::Task<> CloudSyncDialog::runRefresh(Self self) {
    self->m_loading = true;
    self->render();
    // The work object and the project id are taken up front, so the steps between the waits need
    // nothing from the dialog, which may have closed by then.
    CloudSyncWork& work = self->m_work;
    const QString projectId = self->m_project.id();
    const std::optional<QString> keyText = co_await work.sync().getKeyString();
    const std::optional<SyncState> state = work.sync().loadState(projectId);
    std::optional<CloudProjectRef> cloud;
    // Without a key the cloud is not asked, and the record stays empty.
    if (keyText) {
        cloud = co_await work.cloudRecord(projectId);
    }
    if (!isOpen(self)) {
        co_return;
    }
    self->m_hasKey = keyText.has_value();
    self->m_keyText = keyText;
    self->m_state = state;
    self->m_cloud = cloud;
    self->m_loading = false;
    self->render();
}

// Uploads the project and then acts on one of three outcomes: accepted, refused by a conflict, or
// failed. C++ forbids co_await inside a catch handler, so the handlers just note what happened and
// the follow-up waits come after the try block.
QCoro::Task<> CloudSyncDialog::runUpload(Self self, bool force) {
    self->setBusy(true);
    CloudSyncWork& work = self->m_work;
    std::optional<CloudProjectRef> accepted;
    std::optional<std::int64_t> conflict;
    std::exception_ptr failure;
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
        toast(self, QStringLiteral("Проект выгружен в облако (ревизия %1)").arg(accepted->revision),
              ToastType::success);
        // The refresh runs while the dialog is still busy, so the buttons come back together with
        // the new revision.
        co_await runRefresh(self);
    } else if (conflict) {
        co_await resolveConflict(self, *conflict);
    } else if (failure) {
        toast(self, failureText(failure), ToastType::error);
    }
    // Asked again because the refresh or the conflict dialog may have outlasted this one. After a
    // conflict the nested flow may already have cleared the busy state, and clearing it twice
    // changes nothing in the outcome.
    if (isOpen(self)) {
        self->setBusy(false);
    }
}

// Turns the user's answer into the next flow. Cancelling, or closing the question without an
// answer, starts nothing and returns to runUpload, which ends the busy state.
QCoro::Task<> CloudSyncDialog::resolveConflict(Self self, std::int64_t revision) {
    const std::optional<int> choice = co_await showChoiceDialog(self, conflictSpec(revision));
    if (!isOpen(self) || !choice) {
        co_return;
    }
    if (*choice == static_cast<int>(ConflictChoice::download)) {
        co_await runDownload(self);
    } else if (*choice == static_cast<int>(ConflictChoice::overwrite)) {
        // Calls back into runUpload, this time with force set. Should that meet a conflict as
        // well, the question comes up again with the revision it reports.
        co_await runUpload(self, true);
    }
}

// Fetches the cloud version and closes the dialog on success. Data that cannot be decrypted leads
// to an offer to delete the cloud copy, and other failures to a toast. As in runUpload, the
// handlers only record the outcome for the code after the try block.
QCoro::Task<> CloudSyncDialog::runDownload(Self self) {
    self->setBusy(true);
    CloudSyncWork& work = self->m_work;
    bool done = false;
    bool undecryptable = false;
    std::exception_ptr failure;
    try {
        // Put in place by the project's id, into whatever holds the projects by then.
        co_await work.download(self->m_project.id(), DownloadPlacement::replaceInPlace);
        // Reached only when the download did not throw, so the success branch cannot run after a
        // failure.
        done = true;
    } catch (const SyncDecryptException&) {
        undecryptable = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isOpen(self)) {
        co_return;
    }
    if (done) {
        toast(self, QStringLiteral("Проект обновлён из облака"), ToastType::success);
        // Completing the dialog with true ends it, so this path returns without clearing the busy
        // state.
        self->m_modal.complete(true);
        co_return;
    }
    if (undecryptable) {
        co_await offerDeleteCloudCopy(self);
    } else if (failure) {
        toast(self, failureText(failure), ToastType::error);
    }
    if (isOpen(self)) {
        self->setBusy(false);
    }
}

QCoro::Task<> CloudSyncDialog::offerDeleteCloudCopy(Self self) {
    const std::optional<int> yes = co_await showChoiceDialog(self, decryptFailedSpec());
    // An empty optional does not equal 1 either, so this one comparison covers both keeping the
    // copy and giving no answer.
    if (!isOpen(self) || yes != 1) {
        co_return;
    }
    CloudSyncWork& work = self->m_work;
    try {
        co_await work.deleteProject(self->m_project.id());
    } catch (...) {
        if (isOpen(self)) {
            toast(self, failureText(std::current_exception()), ToastType::error);
        }
        // Leaving a coroutine from a handler is allowed, but waiting in one is not. A failed
        // deletion therefore ends with the toast, and the dialog keeps what it showed.
        co_return;
    }
    if (isOpen(self)) {
        toast(self, QStringLiteral("Облачная копия удалена"), ToastType::success);
        // Reads the cloud record anew, since the one held in m_cloud describes the copy just
        // deleted.
        co_await runRefresh(self);
    }
}

// Gets a key, looks for cloud copies it cannot open, then refreshes. If no key comes back the
// middle step is skipped, but the refresh still runs and shows whatever key is stored.
QCoro::Task<> CloudSyncDialog::runKeySetup(Self self, bool replace) {
    SyncService& sync = self->m_work.sync();
    // Replacing asks for the new key even though one is stored.
    std::optional<QString> key;
    if (replace) {
        key = co_await setUpSyncKey(self, sync);
    } else {
        key = co_await ensureSyncKey(self, sync);
    }
    if (!isOpen(self)) {
        co_return;
    }
    if (key) {
        co_await checkDataOfAnotherKey(self);
    }
    if (isOpen(self)) {
        co_await runRefresh(self);
    }
}

// Offers to delete the copies sealed with another key. An empty list ends it without a question,
// so a first key with nothing in the cloud goes straight on to the refresh in runKeySetup.
QCoro::Task<> CloudSyncDialog::checkDataOfAnotherKey(Self self) {
    CloudSyncWork& work = self->m_work;
    // Only copies the new key cannot open; copies that could not be fetched are left alone.
    const QStringList foreign = co_await work.projectsSealedWithAnotherKey();
    if (!isOpen(self) || foreign.isEmpty()) {
        co_return;
    }
    const std::optional<int> yes = co_await showChoiceDialog(self, foreignDataSpec(foreign.size()));
    if (!isOpen(self) || yes != 1) {
        co_return;
    }
    co_await work.deleteProjects(foreign);
    if (isOpen(self)) {
        toast(self, QStringLiteral("Облачные копии удалены. Можно загрузить проекты заново."),
              ToastType::success);
    }
}

// Needs a stored key: m_keyText is dereferenced at once, so this may be called only after a
// refresh that found one. The local copy keeps the text stable while the choice is open.
QCoro::Task<> CloudSyncDialog::runKeyManagement(Self self) {
    const QString keyText = *self->m_keyText;
    const std::optional<int> choice = co_await showChoiceDialog(self, keyManagementSpec(keyText));
    if (!isOpen(self) || !choice) {
        co_return;
    }
    // Copying is done by the button's own action in the dialog, so just the other two choices are
    // handled here.
    if (*choice == KeyChoice::replaceKey) {
        co_await runKeySetup(self, true);
    } else if (*choice == KeyChoice::forget) {
        co_await forgetKey(self);
    }
}

// Forgets the key after a confirmation and then offers to delete the projects it sealed. The order
// matters: the ids are listed before the key goes, and the deletion is offered only once the key
// has really been forgotten.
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
    // The error is held for later because the branch that reports it also waits for a refresh,
    // which a handler may not do.
    std::exception_ptr failure;
    try {
        co_await work.sync().forgetKey();
    } catch (...) {
        failure = std::current_exception();
    }
    // If forgetting failed, the question about the leftover projects is not asked, since its text
    // says the key is gone. The refresh shows what is stored now.
    if (failure) {
        if (isOpen(self)) {
            toast(self, failureText(failure), ToastType::error);
            co_await runRefresh(self);
        }
        co_return;
    }
    // With nothing in the cloud there is nothing to ask, and the flow goes on to the refresh.
    if (isOpen(self) && !ids.isEmpty()) {
        const std::optional<int> yes = co_await showChoiceDialog(self, forgetDeleteSpec(ids.size()));
        if (isOpen(self) && yes == 1) {
            co_await work.deleteProjects(ids);
            if (isOpen(self)) {
                toast(self, QStringLiteral("Облачные копии удалены"), ToastType::success);
            }
        }
    }
    // Keeping the copies, deleting them and having none all meet here, so the dialog drops the
    // forgotten key in each case.
    if (isOpen(self)) {
        co_await runRefresh(self);
    }
}

} // namespace velmora
