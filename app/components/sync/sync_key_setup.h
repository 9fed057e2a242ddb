#pragma once
// The sync key setup over a view: SyncKeyController's flow, its questions answered by the dialogs
// below and its notices shown as toasts.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace velmora {

class FileLogger;
class SyncService;

// The stored key at once, without any dialog; otherwise the setup below. A failure shown to the
// user is written to the logger.
QCoro::Task<std::optional<QString>> ensureSyncKey(QWidget* context, SyncService& sync,
                                                  FileLogger* logger = nullptr);

// The chooser, then create or paste; the new key replaces any stored one. Nothing when the user
// gave up or the view has gone.
QCoro::Task<std::optional<QString>> setUpSyncKey(QWidget* context, SyncService& sync,
                                                 FileLogger* logger = nullptr);

// The entropy dialog: the 1,536 collected values, or nothing when cancelled.
QCoro::Task<std::optional<std::vector<int>>> askForEntropy(QWidget* context);

// The paste dialog: the entered text trimmed (also when empty), or nothing when cancelled.
QCoro::Task<std::optional<QString>> askForKey(QWidget* context);

} // namespace velmora
