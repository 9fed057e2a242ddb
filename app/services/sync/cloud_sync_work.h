#pragma once
// The cloud work that the sync dialogs start and that must finish even when the dialog, or the
// builder that opened it, has gone: uploads, downloads with the storing of their result, and
// deletions of cloud copies. It lives as long as the program. A downloaded project is put in
// place by its id: into the builder's list while a builder is attached, else straight into the
// projects file.

#include "models/api_docs/api_documentation_project.h"
#include "services/sync/sync_api.h"
#include "services/sync/sync_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>

namespace velmora {

class FileLogger;
class StorageService;

// Where a downloaded project goes.
enum class DownloadPlacement {
    // The sync dialog's project: replaced in its place, its collection names merged with its
    // requests' groups, updatedAt stamped now.
    replaceInPlace,
    // The cloud projects dialog: replaces the project with the same id or is appended, as it is.
    upsert,
};

// Puts the project into a list of projects by its id, as the placement says.
QList<ApiDocumentationProject> placeDownloadedProject(QList<ApiDocumentationProject> projects,
                                                      const ApiDocumentationProject& project,
                                                      DownloadPlacement placement);

class CloudSyncWork : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        SyncService* sync = nullptr;
        SyncApi* api = nullptr;
        StorageService* storage = nullptr;
        // Where a cloud copy that could not be read or deleted is noted.
        FileLogger* logger = nullptr;
    };

    // The builder's side of a download while a builder is shown: it stores the project the way
    // the placement says (and selects it for an upsert). Its ids tell which projects are local.
    struct ProjectsHost {
        std::function<QCoro::Task<void>(ApiDocumentationProject, DownloadPlacement)> place;
        std::function<QSet<QString>()> projectIds;
    };

    explicit CloudSyncWork(Dependencies deps, QObject* parent = nullptr);

    SyncService& sync() const { return m_sync; }
    // Where a failure that its caller turns into a text for the user is written.
    FileLogger* logger() const { return m_logger; }

    // The builder attaches itself; the host is dropped when the owner is destroyed.
    void attachProjects(QObject* owner, ProjectsHost host);
    bool hasProjectsHost() const { return m_hostOwner && m_host.place; }

    // The cloud's record of the project; any failure counts as none.
    QCoro::Task<std::optional<CloudProjectRef>> cloudRecord(QString projectId);
    QCoro::Task<UploadedCopy> upload(ApiDocumentationProject project, bool force = false);
    // Uploads the project as it is stored now, read by its id when the upload starts: a dialog
    // opened before a download must not send the copy it was opened with. Fails when the project
    // is no longer on this device.
    QCoro::Task<UploadedCopy> uploadStored(QString projectId, bool force = false);
    // Downloads the project and puts it in place by its id before the state is recorded.
    QCoro::Task<ApiDocumentationProject> download(QString projectId, DownloadPlacement placement);
    // Throws on failure.
    QCoro::Task<void> deleteProject(QString projectId);
    // One after another; failures are skipped. The number deleted.
    QCoro::Task<int> deleteProjects(QStringList projectIds);

    // The cloud projects whose manifest the stored key cannot open. Projects that could not be
    // fetched are not counted, so a network failure never offers to delete readable copies; a
    // failed listing gives an empty list.
    QCoro::Task<QStringList> projectsSealedWithAnotherKey();

    // The ids of the projects on this device: the builder's, or the projects file's.
    QCoro::Task<QSet<QString>> localProjectIds();

private:
    QCoro::Task<void> place(ApiDocumentationProject project, DownloadPlacement placement);

    SyncService& m_sync;
    SyncApi& m_api;
    FileLogger* m_logger;
    StorageService& m_storage;
    QPointer<QObject> m_hostOwner;
    ProjectsHost m_host;
};

} // namespace velmora
