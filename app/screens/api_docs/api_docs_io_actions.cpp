#include "screens/api_docs/api_docs_io_actions.h"

#include "components/sync/cloud_projects_dialog.h"
#include "components/sync/cloud_sync_dialog.h"
#include "models/api_docs/api_docs_helpers.h"
#include "platform/async/async.h"
#include "platform/async/background.h"
#include "screens/api_docs/api_docs_builder_screen.h"
#include "services/api_docs/api_docs_file_exchange.h"
#include "services/sync/cloud_sync_work.h"
#include "utils/file_logger.h"
#include "widgets/app_file_dialogs.h"
#include "widgets/app_progress_dialog.h"
#include "widgets/toast_center.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

namespace velmora {

struct ExchangeRuns;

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
    ToastWidget::show(screen, outcome.toast, toastTypeOf(outcome.kind),
                      outcome.untilClosed ? ToastStay::untilClosed : ToastStay::timed);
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
    std::shared_ptr<ExchangeRuns> runs;
};

} // namespace

// The actions under way, by their title (a second start of one is refused while it runs), and
// the threads their files are read, converted and written on: a collection of many megabytes
// takes a second and more. Not the global pool: the window's painting waits for that one.
struct ExchangeRuns {
    QSet<QString> running;
    QThreadPool pool;
};

namespace {

// Holds the action's place while it runs; none when it already runs (the user is told).
class RunSlot {
public:
    RunSlot(ApiDocsBuilderScreen* screen, std::shared_ptr<ExchangeRuns> runs, QString title)
        : m_runs(std::move(runs)), m_title(std::move(title)) {
        if (m_runs->running.contains(m_title)) {
            ToastWidget::show(screen, m_title + QStringLiteral(": предыдущий ещё не закончен"),
                              ToastType::info);
            m_runs.reset();
            return;
        }
        m_runs->running.insert(m_title);
    }
    ~RunSlot() {
        if (m_runs) {
            m_runs->running.remove(m_title);
        }
    }
    RunSlot(const RunSlot&) = delete;
    RunSlot& operator=(const RunSlot&) = delete;
    explicit operator bool() const { return m_runs != nullptr; }

private:
    std::shared_ptr<ExchangeRuns> m_runs;
    QString m_title;
};

QCoro::Task<> runExport(Screen screen, Files deps, ExportKind kind) {
    const RunSlot slot(screen, deps.runs, exportTitle(kind));
    if (!slot) {
        co_return;
    }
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
    // The project as it is now; the one taken when it has gone meanwhile. A value: the worker
    // reads its own copy while the builder goes on editing.
    ApiDocumentationProject project = *chosenProject;
    for (const ApiDocumentationProject& p : screen->controller()->projects()) {
        if (p.id() == project.id()) {
            project = p;
        }
    }
    AppProgressDialog progress = showProgressDialog(screen);
    QFuture<IoOutcome> writing =
        async::runOn<IoOutcome>(deps.runs->pool, [kind, project = std::move(project), file = *path] {
            return exportProject(kind, project, file);
        });
    const IoOutcome outcome = co_await writing;
    progress.close();
    if (screen) {
        report(screen, deps.logger, outcome);
    }
}

QCoro::Task<> runImportProjects(Screen screen, Files deps) {
    const QString title = QStringLiteral("Импорт проекта (JSON)");
    const RunSlot slot(screen, deps.runs, title);
    if (!slot) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> asking =
        chooseFileToOpen(screen, *deps.fileDialogs, title, jsonFilter(QStringLiteral("JSON")));
    const std::optional<QString> path = co_await std::move(asking);
    if (!screen || !path) {
        co_return;
    }
    AppProgressDialog progress = showProgressDialog(screen);
    QFuture<ProjectFileImport> reading = async::runOn<ProjectFileImport>(
        deps.runs->pool, [file = *path] { return importProjectFileAt(file); });
    ProjectFileImport imported = co_await reading;
    if (!screen) {
        co_return;
    }
    // All or none: a file whose projects would not fit changes nothing.
    QCoro::Task<std::optional<QString>> adding =
        screen->controller()->addProjects(std::move(imported.projects), std::move(imported.storedBytes));
    const std::optional<QString> refusal = co_await std::move(adding);
    progress.close();
    if (screen) {
        report(screen, deps.logger, refusal ? importRefusal(*refusal) : imported.outcome);
    }
}

QCoro::Task<> runImportPostman(Screen screen, Files deps) {
    const QString title = QStringLiteral("Импорт коллекции Postman");
    const RunSlot slot(screen, deps.runs, title);
    if (!slot) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> asking =
        chooseFileToOpen(screen, *deps.fileDialogs, title, jsonFilter(QStringLiteral("Postman Collection")));
    const std::optional<QString> path = co_await std::move(asking);
    if (!screen || !path) {
        co_return;
    }
    AppProgressDialog progress = showProgressDialog(screen);
    QFuture<PostmanFileImport> reading = async::runOn<PostmanFileImport>(
        deps.runs->pool, [file = *path] { return importPostmanFileAt(file); });
    PostmanFileImport imported = co_await reading;
    if (!screen) {
        co_return;
    }
    if (imported.failure || !imported.result) {
        progress.close();
        report(screen, deps.logger,
               imported.failure ? *imported.failure : postmanImportOutcome(std::nullopt));
        co_return;
    }
    QCoro::Task<std::optional<QString>> adding =
        screen->controller()->addProjects({imported.result->project}, {imported.storedBytes});
    const std::optional<QString> refusal = co_await std::move(adding);
    progress.close();
    if (screen) {
        report(screen, deps.logger,
               refusal ? postmanRefusal(*refusal) : postmanImportOutcome(imported.result));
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
    : m_screen(screen), m_fileDialogs(&fileDialogs), m_logger(logger),
      m_runs(std::make_shared<ExchangeRuns>()) {}

void ApiDocsExchangeActions::importProject() const {
    if (m_screen) {
        async::detach(runImportProjects(m_screen, {m_fileDialogs, m_logger, m_runs}));
    }
}

void ApiDocsExchangeActions::importPostman() const {
    if (m_screen) {
        async::detach(runImportPostman(m_screen, {m_fileDialogs, m_logger, m_runs}));
    }
}

void ApiDocsExchangeActions::exportProject() const {
    if (m_screen) {
        async::detach(runExport(m_screen, {m_fileDialogs, m_logger, m_runs}, ExportKind::projectFile));
    }
}

void ApiDocsExchangeActions::exportPostman() const {
    if (m_screen) {
        async::detach(runExport(m_screen, {m_fileDialogs, m_logger, m_runs}, ExportKind::postmanCollection));
    }
}

void ApiDocsExchangeActions::exportOpenApi() const {
    if (m_screen) {
        async::detach(runExport(m_screen, {m_fileDialogs, m_logger, m_runs}, ExportKind::openApi));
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
