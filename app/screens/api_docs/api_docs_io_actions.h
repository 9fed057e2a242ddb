#pragma once
// The builder's actions that move projects in and out: the project file, the OpenAPI and Postman
// exports, the imports of project files and Postman collections, and the two cloud dialogs with
// the cloud marks of the sidebar. Each reports through a toast; a failure is also logged.

#include "screens/api_docs/api_docs_builder_actions.h"

#include <QPointer>

#include <memory>

namespace velmora {

namespace plugins {
class FileDialogs;
}

class ApiDocsBuilderScreen;
class CloudSyncWork;
struct ExchangeRuns;
class FileLogger;

// The file entries: they need the file dialogs. The files are read, converted and written off the
// UI thread while a progress dialog shows; an entry started again while it runs is refused.
class ApiDocsExchangeActions {
public:
    ApiDocsExchangeActions(ApiDocsBuilderScreen* screen, plugins::FileDialogs& fileDialogs,
                           FileLogger* logger = nullptr);

    void importProject() const;
    void importPostman() const;
    // Of the selected project.
    void exportProject() const;
    void exportPostman() const;
    void exportOpenApi() const;

private:
    QPointer<ApiDocsBuilderScreen> m_screen;
    plugins::FileDialogs* m_fileDialogs;
    FileLogger* m_logger;
    std::shared_ptr<ExchangeRuns> m_runs;
};

// The cloud entries. Made, the group attaches the screen's projects to the cloud (a download
// lands in the builder while the screen lives) and starts loading the ids of the projects in the
// cloud.
class ApiDocsCloudActions {
public:
    ApiDocsCloudActions(ApiDocsBuilderScreen* screen, CloudSyncWork& cloud);

    void syncSelectedProject() const;
    void openCloudProjects() const;

private:
    QPointer<ApiDocsBuilderScreen> m_screen;
    CloudSyncWork* m_cloud;
};

} // namespace velmora
