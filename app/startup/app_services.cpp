/*
 * Wires the program's services together in stages. The constructor joins those that need just the
 * host and each other; buildSync and buildUpdates depend on loaded configuration, and their
 * pointers stay null until they run. The services refer to one another by plain pointer, so this
 * object must outlive their use.
 */
#include "startup/app_services.h"

#include "widgets/toast_center.h"

namespace velmora {

// Members initialise in declaration order, logger before core and core before api, so the
// addresses passed here point to built objects.
AppServices::AppServices(ModuleHost& moduleHost, QString dataDirectory)
    : host(moduleHost), core({.dataDirectory = std::move(dataDirectory),
                              .secureStore = moduleHost.plugins().secureStore,
                              .logger = &logger,
                              .tellUser =
                                  [this](const QString& text) {
                                      ToastWidget::show(host.viewParent(), text, ToastType::warning);
                                  }}),
      api({.storage = &storage, .config = &config, .http = &http, .logger = &logger}) {}

RequestRunnerService::Dependencies AppServices::runnerDependencies() {
    RequestRunnerService::Dependencies d;
    d.tlsConfiguration = [] { return TlsTrust::configuration(); };
    return d;
}

void AppServices::buildSync() {
    plugins::SecureStore* secureStore = host.plugins().secureStore;
    // Without a secure store all three sync pointers stay null, and the builder page gets no cloud
    // actions.
    if (!secureStore) {
        return; // the sync key has nowhere to live
    }
    // Reads the storage at each call, so a login made after this step counts; a missing value
    // becomes an empty string.
    SyncCredentialsSource credentials = [this]() -> QCoro::Task<SyncCredentials> {
        const std::optional<QString> sessionId = co_await storage.getSessionId();
        const std::optional<QString> token = co_await storage.getToken();
        co_return SyncCredentials{sessionId.value_or(QString()), token.value_or(QString())};
    };
    syncApi = std::make_unique<SyncApi>(network, config.apiBaseUrl(), std::move(credentials));
    sync = std::make_unique<SyncService>(SyncService::Dependencies{
        syncApi.get(), storage.preferences(), secureStore,
        [this](const QString& message, const QString& failure) { logger.error(message, failure); }});
    syncWork = std::make_unique<CloudSyncWork>(
        CloudSyncWork::Dependencies{sync.get(), syncApi.get(), &storage, &logger});
}

void AppServices::buildUpdates() {
    updates = std::make_unique<UpdateService>(UpdateService::Dependencies::forThisProgram(config, http));
}

} // namespace velmora
