#pragma once
// The pages the screens lead to, made here so that screens need not include each other.

#include <QCoro/QCoroTask>

class QWidget;

namespace velmora::routes {

QWidget* createLoginScreen();
QWidget* createMainScreen();

// True when a stored user and a stored consumer key both exist; any failure counts as false.
QCoro::Task<bool> hasStoredSession();

} // namespace velmora::routes
