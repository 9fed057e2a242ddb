#pragma once
// The program's services, each made once here: the ones every step needs at once, the rest by the
// start-up step that brings them up. The start-up hands them to the screens and controllers that
// need them (through their Dependencies); nothing else keeps a service.

#include "controllers/faker_controller.h"
#include "models/main_section.h"
#include "platform/plugins/module_host.h"
#include "platform/system/tls_trust.h"
#include "platform/time/ui_timers.h"
#include "services/api_docs/api_docs_projects_writer.h"
#include "services/console/api_service.h"
#include "services/core_services.h"
#include "services/desktop/tray_service.h"
#include "services/http/http_client.h"
#include "services/request_runner/request_runner_service.h"
#include "services/sync/cloud_sync_work.h"
#include "services/sync/sync_api.h"
#include "services/sync/sync_service.h"
#include "services/update/update_service.h"
#include "utils/app_config.h"
#include "utils/file_logger.h"
#include "utils/window_manager_helper.h"

#include <QNetworkAccessManager>

#include <memory>

namespace velmora {

struct AppServices {
    // The data files and the preferences live in the application-support folder given.
    explicit AppServices(ModuleHost& host, QString dataDirectory = JsonFileStore::standardBaseDirectory());
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // The sync client and service over the open storage (after the configuration is read).
    void buildSync();
    // The update service at the configured address (after the configuration is read).
    void buildUpdates();

    static RequestRunnerService::Dependencies runnerDependencies();

    ModuleHost& host;
    // The waits the start-up and the quit start themselves.
    UiTimers* timers = &UiTimers::system();
    FileLogger logger;
    AppConfig config;
    // The storage stack, built as the tests build it.
    CoreServices core;
    StorageService& storage = core.storage;
    // The builder's projects list on its way to the disk; outlives every builder screen.
    ApiDocsProjectsWriter apiDocsWriter{{.storage = &storage, .logger = &logger}};
    // The one network manager of the program's HTTP calls; https waits for the trusted roots.
    TrustingNetworkAccessManager network;
    HttpClient http{network};
    ApiService api;
    // Sends the documentation builder's test calls; trusts what the process's TLS default trusts,
    // once the roots are loaded.
    RequestRunnerService requestRunner{runnerDependencies()};
    // The window's placement and the tray, null until their start-up steps.
    std::unique_ptr<WindowManagerHelper> window;
    std::unique_ptr<TrayService> tray;
    // The quit's last resort, running once a quit began.
    std::unique_ptr<UiTimers::Handle> quitDeadline;
    std::unique_ptr<SyncApi> syncApi;
    std::unique_ptr<SyncService> sync;
    // The cloud work of the sync dialogs, which outlives them.
    std::unique_ptr<CloudSyncWork> syncWork;
    std::unique_ptr<UpdateService> updates;
    // Why later starts are not handed over to this instance, when its guard could not work here;
    // logged once the log is open.
    std::optional<QString> singleInstanceUnavailable;
    // The main screen's section for the rest of the run: a screen made after a new login opens
    // where the user was.
    std::optional<MainSection> lastSection;
    // The mock server section's state, made when the section first opens; it keeps serving while
    // other sections are shown.
    std::unique_ptr<FakerController> faker;
};

} // namespace velmora
