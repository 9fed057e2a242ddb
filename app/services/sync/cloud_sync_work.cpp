#include "services/sync/cloud_sync_work.h"

#include "services/storage/storage_service.h"
#include "services/sync/sync_crypto.h"
#include "utils/file_logger.h"

#include <algorithm>

namespace velmora {

namespace {

// The collection names of a project merged with the groups its requests use, trimmed, sorted,
// each once.
QStringList mergedCollections(const ApiDocumentationProject& project) {
    QSet<QString> names;
    for (const QString& name : project.collections()) {
        if (const QString trimmed = name.trimmed(); !trimmed.isEmpty()) {
            names.insert(trimmed);
        }
    }
    for (const ApiRequestDefinition& request : project.requests()) {
        if (const QString trimmed = request.group().trimmed(); !trimmed.isEmpty()) {
            names.insert(trimmed);
        }
    }
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

QList<ApiDocumentationProject> placeDownloadedProject(QList<ApiDocumentationProject> projects,
                                                      const ApiDocumentationProject& project,
                                                      DownloadPlacement placement) {
    ApiDocumentationProject placed = project;
    if (placement == DownloadPlacement::replaceInPlace) {
        placed = project.copyWith([&](auto& f) {
            f.collections = mergedCollections(project);
            f.updatedAt = ApiDateTime::nowLocal();
        });
    }
    const auto same = std::find_if(projects.begin(), projects.end(),
                                   [&](const ApiDocumentationProject& p) { return p.id() == project.id(); });
    if (same != projects.end()) {
        *same = std::move(placed);
    } else {
        // The local copy went away meanwhile: the download is kept rather than lost.
        projects.append(std::move(placed));
    }
    return projects;
}

CloudSyncWork::CloudSyncWork(Dependencies deps, QObject* parent)
    : QObject(parent), m_sync(*deps.sync), m_api(*deps.api), m_logger(deps.logger), m_storage(*deps.storage) {
}

void CloudSyncWork::attachProjects(QObject* owner, ProjectsHost host) {
    m_hostOwner = owner;
    m_host = std::move(host);
}

QCoro::Task<std::optional<CloudProjectRef>> CloudSyncWork::cloudRecord(QString projectId) {
    try {
        co_return co_await m_sync.cloudRecord(projectId);
    } catch (...) {
        // Unknown to the cloud as far as the caller can tell.
        logFailure(m_logger, QStringLiteral("Не удалось прочитать запись проекта в облаке ") + projectId,
                   std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<UploadedCopy> CloudSyncWork::upload(ApiDocumentationProject project, bool force) {
    co_return co_await m_sync.upload(std::move(project), force);
}

QCoro::Task<UploadedCopy> CloudSyncWork::uploadStored(QString projectId, bool force) {
    // The storage's list includes a save still under way.
    const QList<ApiDocumentationProject> projects = co_await m_storage.getApiDocumentationProjects();
    const auto stored = std::find_if(projects.begin(), projects.end(),
                                     [&](const ApiDocumentationProject& p) { return p.id() == projectId; });
    if (stored == projects.end()) {
        throw SyncError(QStringLiteral("Проекта больше нет на этом устройстве, выгружать нечего"));
    }
    co_return co_await m_sync.upload(*stored, force);
}

QCoro::Task<void> CloudSyncWork::place(ApiDocumentationProject project, DownloadPlacement placement) {
    // Looked up when the download is done, not when it started: the builder may have gone.
    // Every task below is named before it is awaited: GCC 12 may destroy a temporary of a
    // co_await expression (a lambda, an argument) while the wait still needs it.
    if (hasProjectsHost()) {
        const auto placeInBuilder = m_host.place;
        QCoro::Task<void> placing = placeInBuilder(std::move(project), placement);
        co_await std::move(placing);
        co_return;
    }
    QList<ApiDocumentationProject> projects = co_await m_storage.getApiDocumentationProjects();
    QList<ApiDocumentationProject> placed = placeDownloadedProject(std::move(projects), project, placement);
    QCoro::Task<void> saving = m_storage.saveApiDocumentationProjects(std::move(placed));
    co_await std::move(saving);
}

QCoro::Task<ApiDocumentationProject> CloudSyncWork::download(QString projectId, DownloadPlacement placement) {
    SyncService::ProjectSink store = [this, placement](ApiDocumentationProject project) {
        return place(std::move(project), placement);
    };
    QCoro::Task<ApiDocumentationProject> downloading =
        m_sync.download(std::move(projectId), std::move(store));
    co_return co_await std::move(downloading);
}

QCoro::Task<void> CloudSyncWork::deleteProject(QString projectId) {
    co_await m_api.deleteProject(projectId);
    // What this device knew of the copy no longer holds; a new copy starts again at revision 1.
    m_sync.forgetState(projectId);
}

QCoro::Task<int> CloudSyncWork::deleteProjects(QStringList projectIds) {
    int deleted = 0;
    for (const QString& id : projectIds) {
        try {
            co_await m_api.deleteProject(id);
            m_sync.forgetState(id);
            ++deleted;
        } catch (...) {
            // A copy that could not be deleted stays; the others still go.
            logFailure(m_logger, QStringLiteral("Не удалось удалить копию проекта в облаке ") + id,
                       std::current_exception());
        }
    }
    co_return deleted;
}

QCoro::Task<QStringList> CloudSyncWork::projectsSealedWithAnotherKey() {
    const std::optional<QByteArray> key = co_await m_sync.getKey();
    if (!key) {
        co_return QStringList{};
    }
    QList<CloudProjectRef> refs;
    try {
        refs = co_await m_api.listProjects();
    } catch (...) {
        logFailure(m_logger, QStringLiteral("Не удалось получить список проектов в облаке"),
                   std::current_exception());
        co_return QStringList{};
    }
    QStringList sealed;
    for (const CloudProjectRef& ref : refs) {
        try {
            const std::optional<CloudManifest> manifest = co_await m_api.getManifest(ref.projectId);
            if (manifest) {
                SyncCrypto::decryptJson(manifest->envelope, *key, SyncCrypto::manifestAad(ref.projectId));
            }
        } catch (const SyncDecryptException&) {
            sealed.append(ref.projectId);
        } catch (...) {
            // Not fetched or damaged: nothing says it belongs to another key.
            logFailure(m_logger, QStringLiteral("Не удалось прочитать проект в облаке ") + ref.projectId,
                       std::current_exception());
        }
    }
    co_return sealed;
}

QCoro::Task<QSet<QString>> CloudSyncWork::localProjectIds() {
    if (m_hostOwner && m_host.projectIds) {
        co_return m_host.projectIds();
    }
    const QList<ApiDocumentationProject> projects = co_await m_storage.getApiDocumentationProjects();
    QSet<QString> ids;
    for (const ApiDocumentationProject& project : projects) {
        ids.insert(project.id());
    }
    co_return ids;
}

} // namespace velmora
