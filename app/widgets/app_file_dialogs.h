#pragma once
// The file dialogs as views ask for them: through the file-dialogs plug-in, unless the window's
// test hook holds the next answer. Neither blocks: the flow waits while the event loop runs on.

#include "platform/plugins/plugins.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QWidget;

namespace velmora {

// The chosen file, or nothing when the dialog was cancelled.
QCoro::Task<std::optional<QString>> chooseFileToOpen(QWidget* context, plugins::FileDialogs& dialogs,
                                                     QString title,
                                                     std::vector<plugins::FileTypeFilter> filters = {});
QCoro::Task<std::optional<QString>> chooseFileToSave(QWidget* context, plugins::FileDialogs& dialogs,
                                                     QString title, QString suggestedName,
                                                     std::vector<plugins::FileTypeFilter> filters = {});

} // namespace velmora
