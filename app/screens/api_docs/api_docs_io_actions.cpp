#include "screens/api_docs/api_docs_io_actions.h"

#include "components/sync/cloud_projects_dialog.h"
#include "components/sync/cloud_sync_dialog.h"
#include "controllers/api_docs_io_decisions.h"
#include "models/api_docs/api_docs_helpers.h"
#include "platform/async/async.h"
#include "platform/errors/user_text_error.h"
#include "platform/stores/atomic_file.h"
#include "screens/api_docs/api_docs_builder_screen.h"
#include "services/sync/cloud_sync_work.h"
#include "utils/file_logger.h"
#include "widgets/app_file_dialogs.h"
#include "widgets/toast_center.h"

#include <QPointer>

namespace velmora {

namespace {

using Screen = QPointer<ApiDocsBuilderScreen>;

std::vector<plugins::FileTypeFilter> jsonFilter(const QString& label) {
    return {{label, {QStringLiteral("*.json")}}};
}

ToastType toastTypeOf(IoToastKind kind) {
    switch (kind) {
    case IoToastKind::success:
        return ToastType::success;
    case IoToastKind::warning:
        return ToastType::warning;
    case IoToastKind::error:
        return ToastType::error;
    }
    return ToastType::info;
}

void report(ApiDocsBuilderScreen* screen, FileLogger* logger, const IoOutcome& outcome) {
    if (outcome.logText && logger) {
        logger->error(*outcome.logText, outcome.failure);
    }
    ToastWidget::show(screen, outcome.toast, toastTypeOf(outcome.kind));
}

QString exportTitle(ExportKind kind) {
    switch (kind) {
    case ExportKind::projectFile:
        return QStringLiteral("Экспорт проекта (JSON)");
    case ExportKind::openApi:
        return QStringLiteral("Экспорт в OpenAPI");
    case ExportKind::postmanCollection:
        return QStringLiteral("Экспорт в Postman");
    }
    return {};
}

// What the file actions use.
struct Files {
    plugins::FileDialogs* fileDialogs;
    FileLogger* logger;
};

QCoro::Task<> runExport(Screen screen, Files deps, ExportKind kind) {
    const std::optional<ApiDocumentationProject> chosenProject = screen->controller()->selectedProject();
    if (!chosenProject) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> asking = chooseFileToSave(
        screen, *deps.fileDialogs, exportTitle(kind),
        proposedExportName(kind, apiDocsSlug(chosenProject->name())), jsonFilter(QStringLiteral("JSON")));
    const std::optional<QString> path = co_await std::move(asking);
    if (!screen || !path) {
        co_return;
    }
    // The project as it is now; the one taken when it has gone meanwhile.
    ApiDocumentationProject project = *chosenProject;
    for (const ApiDocumentationProject& p : screen->controller()->projects()) {
        if (p.id() == project.id()) {
            project = p;
        }
    }
    report(screen, deps.logger, exportProject(kind, project, *path));
}

QCoro::Task<> runImportProjects(Screen screen, Files deps) {
    QCoro::Task<std::optional<QString>> asking =
        chooseFileToOpen(screen, *deps.fileDialogs, QStringLiteral("Импорт проекта (JSON)"),
                         jsonFilter(QStringLiteral("JSON")));
    const std::optional<QString> path = co_await std::move(asking);
    if (!screen || !path) {
        co_return;
    }
    const ProjectFileImport imported = importProjectFileAt(*path);
    // All or none: a file whose projects would not fit changes nothing.
    if (const auto refusal = screen->controller()->refusalForAdding(imported.projects)) {
        report(screen, deps.logger, importRefusal(*refusal));
        co_return;
    }
    for (const ApiDocumentationProject& project : imported.projects) {
        QCoro::Task<> creating = screen->controller()->createProject(project);
        co_await std::move(creating);
        if (!screen) {
            co_return;
        }
    }
    report(screen, deps.logger, imported.outcome);
}

QCoro::Task<> runImportPostman(Screen screen, Files deps) {
    QCoro::Task<std::optional<QString>> asking =
        chooseFileToOpen(screen, *deps.fileDialogs, QStringLiteral("Импорт коллекции Postman"),
                         jsonFilter(QStringLiteral("Postman Collection")));
    const std::optional<QString> path = co_await std::move(asking);
    if (!screen || !path) {
        co_return;
    }
    const files::ReadResult read = files::readRegularFile(*path, files::kMaxProjectsBytes);
    if (read.status != files::ReadStatus::Ok) {
        report(screen, deps.logger,
               postmanReadFailure(read.status == files::ReadStatus::Missing
                                      ? QStringLiteral("файл не найден: ") + *path
                                      : read.error));
        co_return;
    }
    QByteArrayView bytes(read.bytes);
    if (bytes.startsWith(QByteArrayView("\xEF\xBB\xBF"))) {
        bytes = bytes.sliced(3);
    }
    bool valid = false;
    QString text = files::decodeUtf8(bytes, &valid);
    if (!valid) {
        report(screen, deps.logger, postmanReadFailure(QStringLiteral("Файл не в кодировке UTF-8")));
        co_return;
    }
    std::optional<PostmanImportResult> result;
    try {
        QCoro::Task<std::optional<PostmanImportResult>> importing =
            screen->controller()->importPostmanCollection(std::move(text));
        result = co_await std::move(importing);
    } catch (...) {
        if (screen) {
            IoOutcome failed = postmanReadFailure(currentUserText());
            failed.failure = failureDetail(std::current_exception());
            report(screen, deps.logger, failed);
        }
        co_return;
    }
    if (screen) {
        report(screen, deps.logger, postmanImportOutcome(result));
    }
}

QCoro::Task<> loadCloudProjectIds(Screen screen, CloudSyncWork* cloud) {
    QCoro::Task<QSet<QString>> loading = cloud->sync().remoteProjectIds();
    QSet<QString> ids = co_await std::move(loading);
    if (screen) {
        screen->setCloudProjectIds(std::move(ids));
    }
}

QCoro::Task<> runCloudSync(Screen screen, CloudSyncWork* cloud) {
    const std::optional<ApiDocumentationProject> project = screen->controller()->selectedProject();
    if (!project) {
        co_return;
    }
    QCoro::Task<std::optional<bool>> dialog = openCloudSyncDialog(screen, *cloud, *project);
    co_await std::move(dialog);
    if (screen) {
        co_await loadCloudProjectIds(screen, cloud);
    }
}

QCoro::Task<> runCloudProjects(Screen screen, CloudSyncWork* cloud) {
    QCoro::Task<std::optional<bool>> dialog = openCloudProjectsDialog(screen, *cloud);
    co_await std::move(dialog);
    if (screen) {
        co_await loadCloudProjectIds(screen, cloud);
    }
}

// The builder's side of a cloud download: the sync dialog's project replaced where it now is,
// the cloud projects dialog's one replaced or added and selected.
QCoro::Task<void> placeInBuilder(Screen screen, ApiDocumentationProject project,
                                 DownloadPlacement placement) {
    if (!screen) {
        co_return;
    }
    ApiDocsBuilderController* controller = screen->controller();
    if (placement == DownloadPlacement::replaceInPlace) {
        QCoro::Task<> storing = controller->replaceProject(std::move(project));
        co_await std::move(storing);
    } else {
        QCoro::Task<> storing = controller->upsertProject(std::move(project));
        co_await std::move(storing);
    }
}

CloudSyncWork::ProjectsHost projectsHostOf(Screen screen) {
    CloudSyncWork::ProjectsHost host;
    host.place = [screen](ApiDocumentationProject project, DownloadPlacement placement) {
        return placeInBuilder(screen, std::move(project), placement);
    };
    host.projectIds = [screen] {
        QSet<QString> ids;
        if (screen) {
            for (const ApiDocumentationProject& p : screen->controller()->projects()) {
                ids.insert(p.id());
            }
        }
        return ids;
    };
    return host;
}

} // namespace

ApiDocsExchangeActions::ApiDocsExchangeActions(ApiDocsBuilderScreen* screen,
                                               plugins::FileDialogs& fileDialogs, FileLogger* logger)
    : m_screen(screen), m_fileDialogs(&fileDialogs), m_logger(logger) {}

void ApiDocsExchangeActions::importProject() const {
    if (m_screen) {
        async::detach(runImportProjects(m_screen, {m_fileDialogs, m_logger}));
    }
}

void ApiDocsExchangeActions::importPostman() const {
    if (m_screen) {
        async::detach(runImportPostman(m_screen, {m_fileDialogs, m_logger}));
    }
}

void ApiDocsExchangeActions::exportProject() const {
    if (m_screen) {
        async::detach(runExport(m_screen, {m_fileDialogs, m_logger}, ExportKind::projectFile));
    }
}

void ApiDocsExchangeActions::exportPostman() const {
    if (m_screen) {
        async::detach(runExport(m_screen, {m_fileDialogs, m_logger}, ExportKind::postmanCollection));
    }
}

void ApiDocsExchangeActions::exportOpenApi() const {
    if (m_screen) {
        async::detach(runExport(m_screen, {m_fileDialogs, m_logger}, ExportKind::openApi));
    }
}

ApiDocsCloudActions::ApiDocsCloudActions(ApiDocsBuilderScreen* screen, CloudSyncWork& cloud)
    : m_screen(screen), m_cloud(&cloud) {
    cloud.attachProjects(screen, projectsHostOf(m_screen));
    async::detach(loadCloudProjectIds(m_screen, m_cloud));
}

void ApiDocsCloudActions::syncSelectedProject() const {
    if (m_screen) {
        async::detach(runCloudSync(m_screen, m_cloud));
    }
}

void ApiDocsCloudActions::openCloudProjects() const {
    if (m_screen) {
        async::detach(runCloudProjects(m_screen, m_cloud));
    }
}

} // namespace velmora
