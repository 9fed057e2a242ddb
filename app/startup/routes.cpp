#include "startup/routes.h"

#include <QLabel>

namespace velmora::routes {

QWidget* createLoginScreen() {
    auto* page = new QLabel(QStringLiteral("Вход"));
    page->setObjectName(QStringLiteral("loginScreen"));
    page->setAlignment(Qt::AlignCenter);
    return page;
}

QWidget* createMainScreen() {
    auto* page = new QLabel(QStringLiteral("Velmora"));
    page->setObjectName(QStringLiteral("mainScreen"));
    page->setAlignment(Qt::AlignCenter);
    return page;
}

QCoro::Task<bool> hasStoredSession() {
    co_return false;
}

} // namespace velmora::routes
