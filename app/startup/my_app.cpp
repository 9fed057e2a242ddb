/*
 * Builds a widget that a navigator fills edge to edge, with a login page pushed as the first entry
 * on its stack.
 */
#include "startup/my_app.h"

#include "startup/routes.h"
#include "widgets/app_navigator.h"

#include <QVBoxLayout>

namespace velmora {

MyApp::MyApp(QWidget* parent) : QWidget(parent), m_navigator(new AppNavigator(this)) {
    setObjectName(QStringLiteral("myApp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    m_navigator->push(routes::createLoginScreen());
}

} // namespace velmora
