/*
 * Keeps one project in step with its cloud copy and manages the key that seals it. The public
 * methods check m_busy and the data they need, then hand over to private flows that may call one
 * another: an upload can turn into a conflict question, and that into a download or a forced
 * upload. Questions go through ask(), messages through notify(). Flows that change the cloud copy
 * or the key mostly end in refresh(), which reads the key, the sync state and the cloud record
 * again and passes them to showView().
 */
#include "controllers/cloud_sync_controller.h"

#include "utils/file_logger.h"

namespace velmora {

namespace {

// A question put through a prompt, or the given answer when there is none. The prompt is copied
// into the frame: the controller holding it may go while the question is open.
template <typename T, typename... Args>
QCoro::Task<T> ask(std::function<QCoro::Task<T>(Args...)> prompt, T otherwise, Args... args) {
    // Callers pass cancel, none, false or an empty key as the other answer, so a prompt that was
    // not set acts like a user who gave up.
    if (!prompt) {
        co_return otherwise;
    }
    QCoro::Task<T> asking = prompt(std::move(args)...);
    co_return co_await std::move(asking);
}

} // namespace

// Every flow takes a token before its first wait and, after each wait, goes on only while the
// controller lives and the dialog is shown; what it needs past that point it read before.

CloudSyncController::CloudSyncController(Dependencies deps, ApiDocumentationProject project, Prompts prompts,
                                         QObject* parent)
    : QObject(parent), m_work(*deps.work), m_project(std::move(project)), m_prompts(std::move(prompts)) {}

void CloudSyncController::showView(View view) {
    m_keyText = std::move(view.keyText);
    m_state = std::move(view.state);
    m_cloud = std::move(view.cloud);
    // Only the loading ends here. m_busy is left alone, so a refresh inside an upload keeps the
    // dialog busy until runUpload() itself clears it.
    m_loading = false;
    emit changed();
}

void CloudSyncController::setBusy(bool busy) {
    m_busy = busy;
    emit changed();
}

void CloudSyncController::notify(const async::LifeGuard::Token& alive, const CloudSyncController* self,
                                 const QString& text, NoticeKind kind) {
    // shown() tests the token before it follows self, and the second test is skipped when shown()
    // is false. That makes the call valid with a pointer to a controller that is already gone.
    if (shown(alive, self) && self->m_prompts.notify) {
        self->m_prompts.notify(text, kind);
    }
}

QCoro::Task<> CloudSyncController::refresh() {
    const auto alive = m_life.token();
    m_loading = true;
    emit changed();
    CloudSyncWork& work = m_work;
    // Copied because it is used after the first wait and before shown() is asked, when m_project
    // may no longer exist.
    const QString projectId = m_project.id();
    const std::optional<QString> keyText = co_await work.sync().getKeyString();
    const std::optional<SyncState> state = work.sync().loadState(projectId);
    std::optional<CloudProjectRef> cloud;
    // Without a key the cloud is not asked and the record stays empty, which also makes download()
    // do nothing.
    if (keyText) {
        cloud = co_await work.cloudRecord(projectId);
    }
    if (shown(alive, this)) {
        showView({keyText, state, cloud});
    }
}

QCoro::Task<> CloudSyncController::upload() {
    // The busy check belongs here and not in runUpload(): the conflict flow calls that again while
    // m_busy is still true, and a check inside would stop the forced upload.
    if (!m_busy) {
        co_await runUpload(false);
    }
}

QCoro::Task<> CloudSyncController::download() {
    // The cloud record is required only from the button. resolveConflict() goes straight to
    // runDownload(), whatever the last refresh found.
    if (!m_busy && m_cloud) {
        co_await runDownload();
    }
}

QCoro::Task<> CloudSyncController::setUpKey(bool replace) {
    if (!m_busy) {
        co_await runKeySetup(replace);
    }
}

QCoro::Task<> CloudSyncController::manageKey() {
    if (m_busy || !m_keyText) {
        co_return;
    }
    const auto alive = m_life.token();
    const QString keyText = *m_keyText;
    const KeyAnswer answer = co_await ask(m_prompts.manageKey, KeyAnswer::none, keyText);
    if (!shown(alive, this)) {
        co_return;
    }
    // The answer none matches neither branch and leaves everything as it was.
    if (answer == KeyAnswer::replace) {
        co_await runKeySetup(true);
    } else if (answer == KeyAnswer::forget) {
        co_await forgetKey();
    }
}

// Runs with force false from the button and with true once the user has chosen to overwrite after
// a conflict.
QCoro::Task<> CloudSyncController::runUpload(bool force) {
    const auto alive = m_life.token();
    setBusy(true);
    CloudSyncWork& work = m_work;
    // At most one of these three is filled by the try block. They carry the outcome out of it
    // because C++ does not allow co_await inside a catch handler, and a conflict has to wait for
    // the user's answer.
    std::optional<UploadedCopy> accepted;
    std::optional<std::int64_t> conflict;
    std::exception_ptr failure;
    try {
        // The project as it is stored now, not as it was when the dialog opened.
        accepted = co_await work.uploadStored(m_project.id(), force);
    } catch (const SyncConflictException& e) {
        conflict = e.revision();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!shown(alive, this)) {
        co_return;
    }
    // With revision 5 and a claimed revision of 5 the message names 5 alone; with a claimed
    // revision of 7 it names both, the sealed 5 first.
    if (accepted) {
        // The service's answer is only its word; the revision is the one the manifest sealed.
        const QString text =
            accepted->claimedRevision == accepted->revision
                ? QStringLiteral("Проект выгружен в облако (ревизия %1)").arg(accepted->revision)
                : QStringLiteral("Проект выгружен в облако (ревизия %1; сервер ответил, что ревизия %2)")
                      .arg(accepted->revision)
                      .arg(accepted->claimedRevision);
        notify(alive, this, text, NoticeKind::success);
        co_await refresh();
    } else if (conflict) {
        // May run a whole download or a second upload before it returns. A forced upload that
        // meets a conflict again asks again.
        co_await resolveConflict(*conflict);
    } else if (failure) {
        notify(alive, this,
               userTextLogged(work.logger(), QStringLiteral("Не удалось выгрузить проект в облако"), failure),
               NoticeKind::error);
    }
    // Asked anew because each branch above may have waited or shown something since the last
    // check. After a nested flow has cleared the flag, this only emits changed() once more.
    if (shown(alive, this)) {
        setBusy(false);
    }
}

QCoro::Task<> CloudSyncController::resolveConflict(std::int64_t revision) {
    const auto alive = m_life.token();
    const ConflictAnswer answer = co_await ask(m_prompts.conflict, ConflictAnswer::cancel, revision);
    if (!shown(alive, this)) {
        co_return;
    }
    // Cancel takes neither branch; control returns to runUpload(), which ends the busy state.
    if (answer == ConflictAnswer::download) {
        co_await runDownload();
    } else if (answer == ConflictAnswer::overwrite) {
        co_await runUpload(true);
    }
}

QCoro::Task<> CloudSyncController::runDownload() {
    const auto alive = m_life.token();
    setBusy(true);
    CloudSyncWork& work = m_work;
    bool done = false;
    // Kept apart from other failures: a copy the key cannot open leads to the offer to delete it,
    // while anything else is only reported.
    bool undecryptable = false;
    std::exception_ptr failure;
    try {
        // Put in place by the project's id, into whatever holds the projects by then.
        QCoro::Task<ApiDocumentationProject> downloading =
            work.download(m_project.id(), DownloadPlacement::replaceInPlace);
        co_await std::move(downloading);
        done = true;
    } catch (const SyncDecryptException&) {
        undecryptable = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!shown(alive, this)) {
        co_return;
    }
    if (done) {
        notify(alive, this, QStringLiteral("Проект обновлён из облака"), NoticeKind::success);
        // Ends the dialog, so the flow returns at once, without a refresh and with m_busy still
        // set.
        if (m_prompts.downloaded) {
            m_prompts.downloaded();
        }
        co_return;
    }
    if (undecryptable) {
        co_await offerDeleteCloudCopy();
    } else if (failure) {
        notify(alive, this,
               userTextLogged(work.logger(), QStringLiteral("Не удалось скачать проект из облака"), failure),
               NoticeKind::error);
    }
    // Reached after a failure or after the deletion offer, whichever way it was answered, so the
    // buttons work again.
    if (shown(alive, this)) {
        setBusy(false);
    }
}

QCoro::Task<> CloudSyncController::offerDeleteCloudCopy() {
    const auto alive = m_life.token();
    const bool yes = co_await ask(m_prompts.deleteUndecryptable, false);
    // The token is tested first, and a no leaves the cloud copy where it is.
    if (!shown(alive, this) || !yes) {
        co_return;
    }
    CloudSyncWork& work = m_work;
    try {
        co_await work.deleteProject(m_project.id());
    } catch (...) {
        // The text is built through the local work reference, which stays usable when the
        // controller went during the deletion; notify() then decides whether anyone is told.
        const QString text = userTextLogged(
            work.logger(), QStringLiteral("Не удалось удалить облачную копию"), std::current_exception());
        notify(alive, this, text, NoticeKind::error);
        co_return;
    }
    if (shown(alive, this)) {
        notify(alive, this, QStringLiteral("Облачная копия удалена"), NoticeKind::success);
        co_await refresh();
    }
}

QCoro::Task<> CloudSyncController::runKeySetup(bool replace) {
    const auto alive = m_life.token();
    // Replacing asks for the new key even though one is stored.
    const std::optional<QString> key = co_await ask(m_prompts.setUpKey, std::optional<QString>(), replace);
    if (!shown(alive, this)) {
        co_return;
    }
    // No key means the setup was given up; the check of foreign copies is skipped, but the view is
    // still read again below.
    if (key) {
        co_await checkDataOfAnotherKey();
    }
    if (shown(alive, this)) {
        co_await refresh();
    }
}

QCoro::Task<> CloudSyncController::checkDataOfAnotherKey() {
    const auto alive = m_life.token();
    CloudSyncWork& work = m_work;
    // Only copies the new key cannot open; copies that could not be fetched are left alone.
    const QStringList foreign = co_await work.projectsSealedWithAnotherKey();
    if (!shown(alive, this) || foreign.isEmpty()) {
        co_return;
    }
    // The question carries the number of copies: three that do not open ask with 3, and none at
    // all returned above without a question.
    const bool yes = co_await ask(m_prompts.deleteDataOfAnotherKey, false, foreign.size());
    if (!shown(alive, this) || !yes) {
        co_return;
    }
    co_await work.deleteProjects(foreign);
    notify(alive, this, QStringLiteral("Облачные копии удалены. Можно загрузить проекты заново."),
           NoticeKind::success);
}

QCoro::Task<> CloudSyncController::forgetKey() {
    const auto alive = m_life.token();
    const bool confirmed = co_await ask(m_prompts.confirmForget, false);
    if (!shown(alive, this) || !confirmed) {
        co_return;
    }
    CloudSyncWork& work = m_work;
    // Listed while the key is still stored.
    const QStringList ids = co_await work.sync().listRemoteProjectIds();
    // Holds the error past the handler, since the failure path waits for a refresh and that cannot
    // be done inside a catch.
    std::exception_ptr failure;
    try {
        co_await work.sync().forgetKey();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (shown(alive, this)) {
            notify(alive, this,
                   userTextLogged(work.logger(), QStringLiteral("Не удалось забыть ключ"), failure),
                   NoticeKind::error);
            co_await refresh();
        }
        co_return;
    }
    // Deletion is offered only once the key has been forgotten and only if the list taken before
    // was not empty. A no keeps the copies in the cloud.
    if (shown(alive, this) && !ids.isEmpty()) {
        const bool yes = co_await ask(m_prompts.deleteAfterForget, false, ids.size());
        if (shown(alive, this) && yes) {
            co_await work.deleteProjects(ids);
            notify(alive, this, QStringLiteral("Облачные копии удалены"), NoticeKind::success);
        }
    }
    // Both answers, and an empty list, come here, so the dialog reads the state left after the key
    // was forgotten.
    if (shown(alive, this)) {
        co_await refresh();
    }
}

} // namespace velmora
