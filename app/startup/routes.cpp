/*
 * Makes each page on demand and hands it the services it needs plus callbacks that make the page
 * to follow: splash leads to main or login, login to main, main back to login. The callbacks hold
 * the services by reference, so the services must outlive the pages. Apart from the root view,
 * pages are returned without a parent, and whoever receives one has to take it over.
 */
#include "startup/routes.h"

#include "screens/api_docs/api_docs_builder_screen.h"
#include "screens/api_docs/api_docs_entity_actions.h"
#include "screens/api_docs/api_docs_io_actions.h"
#include "screens/api_docs/api_docs_request_actions.h"
#include "screens/api_docs/api_docs_request_part_actions.h"
#include "screens/faker_screen.h"
#include "screens/login_screen.h"
#include "screens/main_screen.h"
#include "screens/splash_screen.h"
#include "services/console/auth_repository.h"
#include "services/console/web_socket_service.h"
#include "startup/app_services.h"
#include "startup/desktop_shell.h"
#include "startup/root_view.h"

namespace velmora::routes {

namespace {

AuthRepository::Dependencies authOf(AppServices& services) {
    return {&services.api, &services.storage};
}

} // namespace

// RootView runs the callback inside its constructor, after it has installed the theme, so the
// splash screen is built with the theme already reachable. A splash made beforehand would come too
// early for that.
QWidget* createRootView(AppServices& services, QWidget* parent) {
    return new RootView(
        {&services.storage, [&services] { return createSplashScreen(services); }, &services.logger}, parent);
}

QWidget* createSplashScreen(AppServices& services) {
    SplashScreen::Dependencies deps;
    // The repository is a temporary of the awaited expression, so it lives in the coroutine frame
    // until the answer arrives.
    deps.hasStoredSession = [auth = authOf(services)]() -> QCoro::Task<bool> {
        co_return co_await AuthRepository(auth).hasStoredSession();
    };
    deps.mainScreen = [&services] { return createMainScreen(services); };
    deps.loginScreen = [&services] { return createLoginScreen(services); };
    deps.logger = &services.logger;
    return new SplashScreen(std::move(deps));
}

QWidget* createLoginScreen(AppServices& services) {
    return new LoginScreen({authOf(services), [&services] { return createMainScreen(services); }});
}

QWidget* createMainScreen(AppServices& services) {
    MainScreen::Dependencies deps;
    deps.controller.api = &services.api;
    deps.controller.storage = &services.storage;
    // Each call makes a new stream, which belongs to the caller.
    deps.controller.createStream = [&services]() -> std::unique_ptr<LiveStream> {
        return std::make_unique<WebSocketService>(
            WebSocketService::ofStoredSession(services.storage, services.config, &services.logger));
    };
    deps.controller.rememberedSection = &services.lastSection;
    deps.controller.logger = &services.logger;
    deps.api = &services.api;
    deps.urlOpener = services.host.plugins().urlOpener;
    deps.docsUrl = [&services] { return services.config.docsUrl(); };
    deps.loginScreen = [&services] { return createLoginScreen(services); };
    deps.logger = &services.logger;
    deps.sectionPage = [&services](MainSection section) -> QWidget* {
        switch (section) {
        case MainSection::apiDocs:
            return createApiDocsBuilder(services);
        case MainSection::faker:
            // The controller stays with the services and the screen gets a plain pointer, so
            // opening the section again finds the same controller and its state.
            if (!services.faker) {
                services.faker = std::make_unique<FakerController>(
                    FakerController::Dependencies{&services.storage, &services.logger});
            }
            return new FakerScreen(services.faker.get());
        // Logs gets null: this callback makes pages for the other two sections.
        case MainSection::logs:
            break;
        }
        return nullptr;
    };
    // Read once, while the screen is being made: before buildUpdates has run this is null. The
    // dialog callback below looks the service up again at each call.
    deps.controller.updates = services.updates.get();
    deps.updateDialog = [&services] { return updateDialogOf(services); };
    return new MainScreen(std::move(deps));
}

QWidget* createApiDocsBuilder(AppServices& services) {
    ApiDocsBuilderScreen::Dependencies deps;
    deps.controller.repository = {&services.storage, &services.apiDocsWriter};
    deps.logger = &services.logger;
    // The screen comes before its actions because they take a pointer to it; setActions then hands
    // them over together.
    auto* screen = new ApiDocsBuilderScreen(std::move(deps));
    plugins::FileDialogs* files = services.host.plugins().fileDialogs;
    const ApiDocsEntityActionContext context{screen, files};
    ApiDocsBuilderActions actions;
    actions.entities = std::make_shared<ApiDocsEntityActions>(context);
    actions.parts = std::make_shared<ApiDocsRequestPartActions>(context);
    actions.body = std::make_shared<ApiDocsBodyActions>(screen);
    // Without file dialogs, sending and exchange stay null, while entities and parts are still
    // made with a null dialogs pointer in their context.
    if (files) {
        actions.sending = std::make_shared<ApiDocsSendActions>(screen, services.requestRunner, *files);
        actions.exchange = std::make_shared<ApiDocsExchangeActions>(screen, *files, &services.logger);
    }
    // Null when buildSync found no secure store or has not run yet; the cloud actions are then
    // left out.
    if (CloudSyncWork* cloud = services.syncWork.get()) {
        actions.cloud = std::make_shared<ApiDocsCloudActions>(screen, *cloud);
    }
    screen->setActions(std::move(actions));
    return screen;
}

UpdateDialogDependencies updateDialogOf(AppServices& services) {
    UpdateDialogDependencies deps;
    deps.updates = services.updates.get();
    deps.storage = &services.storage;
    deps.logger = &services.logger;
    deps.fullVersion = AppConfig::fullVersion();
    // Works without a tray too: startup::quitProgram then exits the host directly with code 0.
    deps.quitProgram = [&services]() -> QCoro::Task<> { co_await startup::quitProgram(services); };
    return deps;
}

} // namespace velmora::routes
