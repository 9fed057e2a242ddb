/*
 * Lists the projects held in the cloud and copies a chosen one onto this device. load() gathers
 * the key check, the remote list and the local ids into one Listing, which showListing() moves
 * into the members before it emits changed(). download() looks the id up in the list last shown
 * and passes the item to runDownload(), which asks before replacing a project that is already
 * local. m_downloading holds the ids marked for progress, and setDownloading() announces each
 * change to it.
 */
#include "controllers/cloud_projects_controller.h"

#include "utils/file_logger.h"

namespace velmora {

// Every flow takes a token before its first wait and, after each wait, goes on only while the
// controller lives and the dialog is shown.

CloudProjectsController::CloudProjectsController(Dependencies deps, Prompts prompts, QObject* parent)
    : QObject(parent), m_work(*deps.work), m_prompts(std::move(prompts)) {}

void CloudProjectsController::showListing(Listing listing) {
    m_hasKey = listing.hasKey;
    m_error = std::move(listing.error);
    // Tests m_error, set one line earlier, because listing.error has been moved from by now. A
    // listing with an error shows no rows, even if items were filled.
    m_items = m_error ? QList<RemoteProjectSummary>{} : std::move(listing.items);
    m_local = std::move(listing.localIds);
    m_loading = false;
    emit changed();
}

void CloudProjectsController::setDownloading(const QString& projectId, bool downloading) {
    if (downloading) {
        m_downloading.insert(projectId);
    } else {
        m_downloading.remove(projectId);
    }
    emit changed();
}

QCoro::Task<> CloudProjectsController::load() {
    const auto alive = m_life.token();
    m_loading = true;
    m_error.reset();
    emit changed();
    // Taken as a local reference because the steps after the second wait use it before asking
    // shown() again, when reading m_work through a destroyed controller would be invalid.
    CloudSyncWork& work = m_work;
    const bool keyStored = co_await work.sync().hasKey();
    if (!shown(alive, this)) {
        co_return;
    }
    if (!keyStored) {
        // An empty Listing also clears the rows, the local ids and the error left by an earlier
        // load.
        showListing(Listing());
        co_return;
    }
    Listing listing;
    listing.hasKey = true;
    try {
        listing.items = co_await work.sync().listRemoteProjects();
    } catch (...) {
        // The failure is kept as text and the flow goes on, so the local ids are read after a
        // failed listing too.
        listing.error =
            userTextLogged(work.logger(), QStringLiteral("Не удалось получить список проектов в облаке"),
                           std::current_exception());
    }
    listing.localIds = co_await work.localProjectIds();
    if (shown(alive, this)) {
        showListing(std::move(listing));
    }
}

QCoro::Task<> CloudProjectsController::setUpKey() {
    const auto alive = m_life.token();
    if (!m_prompts.setUpKey) {
        co_return;
    }
    // Copied: the controller may go while the setup is open.
    const auto prompt = m_prompts.setUpKey;
    QCoro::Task<std::optional<QString>> asking = prompt();
    const std::optional<QString> key = co_await std::move(asking);
    if (key && shown(alive, this)) {
        co_await load();
    }
}

QCoro::Task<> CloudProjectsController::download(QString projectId) {
    for (const RemoteProjectSummary& item : m_items) {
        if (item.ref.projectId == projectId && !m_downloading.contains(projectId)) {
            // The item is passed by value: a load() during the wait replaces m_items, which would
            // leave a reference into it dangling. The loop ends right after, so its iterator is
            // not used again.
            co_await runDownload(item);
            co_return;
        }
    }
}

QCoro::Task<> CloudProjectsController::runDownload(RemoteProjectSummary item) {
    const auto alive = m_life.token();
    const QString id = item.ref.projectId;
    if (m_local.contains(id)) {
        // Stays false when there is no confirmReplace prompt, so a project already on the device
        // is not replaced without a yes.
        bool confirmed = false;
        if (m_prompts.confirmReplace) {
            const auto prompt = m_prompts.confirmReplace;
            QCoro::Task<bool> asking = prompt(item.name.value_or(id));
            confirmed = co_await std::move(asking);
        }
        if (!shown(alive, this) || !confirmed) {
            co_return;
        }
    }
    setDownloading(id, true);
    CloudSyncWork& work = m_work;
    std::optional<ApiDocumentationProject> project;
    std::exception_ptr failure;
    try {
        project = co_await work.download(id, DownloadPlacement::upsert);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!shown(alive, this)) {
        co_return;
    }
    if (project) {
        if (m_prompts.notify) {
            m_prompts.notify(QStringLiteral("Проект «") + project->name() +
                                 QStringLiteral("» загружен из облака"),
                             NoticeKind::success);
        }
        // Ends the dialog, so nothing of the controller is touched afterwards and the id keeps its
        // mark. Only the failure path below takes the mark off and gives the row its button back.
        if (m_prompts.downloaded) {
            m_prompts.downloaded();
        }
        co_return;
    }
    if (m_prompts.notify) {
        m_prompts.notify(
            userTextLogged(work.logger(), QStringLiteral("Не удалось скачать проект из облака"), failure),
            NoticeKind::error);
    }
    setDownloading(id, false);
}

} // namespace velmora
