#pragma once
// The two read-only dialogs that teach the mock server: how a route is made, and one finished
// route with its requests and answers. They change nothing.

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace velmora {

inline const QString kFakerHelpDialogName = QStringLiteral("Как сделать фейковый роут");
inline const QString kFakerExampleDialogName = QStringLiteral("Пример фейкового роута");

QCoro::Task<> showFakerHelpDialog(QWidget* context);
QCoro::Task<> showFakerExampleDialog(QWidget* context);

} // namespace velmora
