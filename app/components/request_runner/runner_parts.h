#pragma once
// The pieces of the runner dialog's content that only show values: the exchange's stage rows,
// the error panel, the response headers and the stage labels.

#include "models/api_docs/request_run.h"

#include <map>
#include <optional>

class QWidget;

namespace velmora {

struct RunnerStages {
    QList<RequestStage> seen; // in the order of their first arrival
    std::map<RequestStage, QString> details;
    std::map<RequestStage, qint64> times; // whole milliseconds
    std::optional<RequestStage> current;
};

QString requestStageLabel(RequestStage stage);

// "Обмен с сервером" and one row per stage seen: a spinner for the current stage, a check for
// the others, the label, the time and the detail.
QWidget* buildStageList(const RunnerStages& stages);
QWidget* buildErrorPanel(const QString& error);
// One row per header, sorted by name.
QWidget* buildHeadersView(const OrderedStringMap& headers);

} // namespace velmora
