#pragma once
// The dialogs of the main screen: the logout question, the clear question and the stand-in card
// of a dialog that is not built yet.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace velmora {

enum class MainScreenClearMessagesScope { currentSource, allSources };

// True only when the user confirms.
QCoro::Task<bool> showMainScreenLogoutConfirmDialog(QWidget* context, bool allDevices);

// The scope to clear, or none when cancelled or dismissed.
QCoro::Task<std::optional<MainScreenClearMessagesScope>>
showMainScreenClearMessagesDialog(QWidget* context, int activeCount, bool hasOtherSources, QString sourceName,
                                  int totalCount);

} // namespace velmora
