#include "startup/routes.h"

#include "repositories/auth_repository.h"
#include "screens/login_screen.h"
#include "screens/splash_screen.h"
#include "startup/app_services.h"
#include "startup/desktop_shell.h"
#include "startup/root_view.h"

#include <QLabel>

namespace velmora::routes {

namespace {

AuthRepository::Dependencies authOf(AppServices& services) {
    return {&services.api, &services.storage};
}

} // namespace

QWidget* createRootView(AppServices& services, QWidget* parent) {
    return new RootView({&services.storage, [&services] { return createSplashScreen(services); }}, parent);
}

QWidget* createSplashScreen(AppServices& services) {
    SplashScreen::Dependencies deps;
    deps.hasStoredSession = [auth = authOf(services)]() -> QCoro::Task<bool> {
        co_return co_await AuthRepository(auth).hasStoredSession();
    };
    deps.mainScreen = [&services] { return createMainScreen(services); };
    deps.loginScreen = [&services] { return createLoginScreen(services); };
    return new SplashScreen(std::move(deps));
}

QWidget* createLoginScreen(AppServices& services) {
    return new LoginScreen({authOf(services), [&services] { return createMainScreen(services); }});
}

QWidget* createMainScreen(AppServices&) {
    auto* page = new QLabel(QStringLiteral("Velmora"));
    page->setObjectName(QStringLiteral("mainScreen"));
    page->setAlignment(Qt::AlignCenter);
    return page;
}

UpdateDialogDependencies updateDialogOf(AppServices& services) {
    UpdateDialogDependencies deps;
    deps.updates = services.updates.get();
    deps.storage = &services.storage;
    deps.fullVersion = AppConfig::fullVersion();
    deps.quitProgram = [&services]() -> QCoro::Task<> { co_await startup::quitProgram(services); };
    return deps;
}

} // namespace velmora::routes
