#pragma once
// The yes/no question before an action that cannot be undone: the title, the message, "Отмена"
// and the confirm button filled in the danger colour (in the accent when not dangerous). It completes with
// true only when the confirm button was pressed; "Отмена", Escape, a click outside and the window closing
// give false. It does not fail: a dialog that cannot open counts as false (and goes to the global handler),
// but for a test hook answer that does not fit, which is thrown.

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>

class QWidget;

namespace velmora {

// Least sizes of the two buttons, for screens whose dialogs use larger ones; empty: the kit's.
struct ConfirmButtonSizes {
    QSize confirm;
    QSize cancel;
};

QCoro::Task<bool> showConfirmDialog(QWidget* context, QString title, QString message,
                                    QString confirmLabel = QStringLiteral("Удалить"), bool danger = true,
                                    ConfirmButtonSizes sizes = {});

} // namespace velmora
