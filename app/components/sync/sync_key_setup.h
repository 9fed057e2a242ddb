#pragma once
// The sync key setup: the stored key, or a new one the user creates from pointer movements or
// pastes from another device. A new key is shown once, so that the user can save it. A key the
// secure store did not keep serves the rest of the run, and the user is told so.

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
