#pragma once
// The pages of the program, made here with the services they need, so that screens need not
// include each other or know where the services come from.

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

} // namespace velmora::routes
