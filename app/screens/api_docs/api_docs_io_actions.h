#pragma once
// The builder's actions that move projects in and out: the project file, the OpenAPI and Postman
// exports, the imports of project files and Postman collections, and the two cloud dialogs with
// the cloud marks of the sidebar. Each reports through a toast; a failure is also logged.

#include "screens/api_docs/api_docs_builder_actions.h"

namespace velmora {

namespace plugins {
class FileDialogs;
}

class ApiDocsBuilderScreen;
class CloudSyncWork;
class FileLogger;

struct ApiDocsIoActionsDependencies {
    plugins::FileDialogs* fileDialogs = nullptr; // none: the file entries stay disabled
    FileLogger* logger = nullptr;
    CloudSyncWork* cloud = nullptr; // none: the cloud entries stay disabled
};

// Fills the file and cloud entries of the actions. With the cloud it attaches the screen's
// projects to it (a download lands in the builder while the screen lives) and starts loading the
// ids of the projects in the cloud.
void addApiDocsIoActions(ApiDocsBuilderActions& actions, ApiDocsBuilderScreen* screen,
                         ApiDocsIoActionsDependencies deps);

} // namespace velmora
