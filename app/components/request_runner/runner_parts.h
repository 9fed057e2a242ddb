#pragma once
// The pieces of the runner and payload dialogs that only show values: the exchange's stage rows,
// the error panel, the response headers, the stage labels and the local files a send reads.

#include "controllers/request_runner_controller.h"
#include "models/api_docs/request_run.h"

class QWidget;

namespace velmora {

QString requestStageLabel(RequestStage stage);

// "Обмен с сервером" and one row per stage seen: a spinner for the current stage, a check for
// the others, the label, the time and the detail.
QWidget* buildStageList(const RunnerStages& stages);
QWidget* buildErrorPanel(const QString& error);
// One row per header, sorted by name.
QWidget* buildHeadersView(const OrderedStringMap& headers);
// Each file with the field that sends it and its size, or that it will be left out.
QWidget* buildLocalFilesList(const QList<RequestLocalFile>& files);

} // namespace velmora
