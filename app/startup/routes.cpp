#include "startup/routes.h"

#include "repositories/auth_repository.h"
#include "screens/login_screen.h"

#include <QLabel>

namespace velmora::routes {

QWidget* createLoginScreen() {
    return new LoginScreen();
}

QWidget* createMainScreen() {
    auto* page = new QLabel(QStringLiteral("Velmora"));
    page->setObjectName(QStringLiteral("mainScreen"));
    page->setAlignment(Qt::AlignCenter);
    return page;
}

QCoro::Task<bool> hasStoredSession() {
    co_return co_await AuthRepository().hasStoredSession();
}

} // namespace velmora::routes
