#pragma once
// The pages of the program, made here with the services they need, so that screens need not
// include each other or know where the services come from.

#include "components/update/update_modal.h"

class QWidget;

namespace velmora {
struct AppServices;
}

namespace velmora::routes {

// The root view with the splash screen as its first page.
QWidget* createRootView(AppServices& services, QWidget* parent);
QWidget* createSplashScreen(AppServices& services);
QWidget* createLoginScreen(AppServices& services);
QWidget* createMainScreen(AppServices& services);
// The builder section's page, made each time the section is shown.
QWidget* createApiDocsBuilder(AppServices& services);

// What the update dialog needs of the program (openUpdateDialog): the update service, the
// setting's storage, this version, and the tray's orderly quit.
UpdateDialogDependencies updateDialogOf(AppServices& services);

} // namespace velmora::routes
