#pragma once
// The state of the runner dialog: the run of one documented request, started at once, its stages
// as they came (each with the time since the event before it), then the answer or the failure.
// A repeat starts again from empty stages and aborts nothing but a finished run; dropping the
// controller aborts the run it holds.

#include "models/api_docs/api_documentation_project.h"
#include "models/api_docs/request_run.h"
#include "platform/time/clock.h"

#include <QObject>

#include <map>
#include <memory>
#include <optional>

namespace velmora {

class RequestRunHandle;
class RequestRunnerService;

// What a run sends: the request, its project and the payload confirmed in the payload dialog.
struct RequestRunInput {
    ApiRequestDefinition request;
    ApiDocumentationProject project;
    QString bodyText;
    OrderedStringMap pathValues;
    OrderedStringMap queryValues;
};

// What the payload dialog starts from: the body text a send of the request carries as documented
// and the local files it reads, with their sizes now.
struct RequestPayloadStart {
    QString bodyText;
    QList<RequestLocalFile> files;
};

struct RunnerStages {
    QList<RequestStage> seen; // in the order of their first arrival
    std::map<RequestStage, QString> details;
    std::map<RequestStage, qint64> times; // whole milliseconds
    std::optional<RequestStage> current;
};

class RequestRunnerController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        const RequestRunnerService* runner = nullptr;
        const Clock* clock = nullptr; // none: the system's
    };

    RequestRunnerController(Dependencies deps, RequestRunInput input, QObject* parent = nullptr);
    static RequestPayloadStart payloadStart(const ApiRequestDefinition& request);
    ~RequestRunnerController() override;

    const RequestRunInput& input() const { return m_input; }
    // The address the run goes to; the path as written when it cannot be built (the run then
    // fails with the reason). It never shows an API key sent in the query.
    const QString& url() const { return m_url; }
    const RunnerStages& stages() const { return m_stages; }
    bool isFinished() const { return m_finished; }
    const std::optional<RequestRunResult>& result() const { return m_result; }
    const std::optional<QString>& errorText() const { return m_error; }
    bool isRunning() const;

    // Starts the run; the first time, and again only once the run has finished.
    void start();

signals:
    void changed();

private:
    void onEvent(const RequestRunEvent& event);

    Dependencies m_deps;
    RequestRunInput m_input;
    QString m_url;
    RunnerStages m_stages;
    std::optional<RequestRunResult> m_result;
    std::optional<QString> m_error;
    bool m_finished = false;
    bool m_started = false;
    std::chrono::microseconds m_lastEvent{0};
    std::unique_ptr<RequestRunHandle> m_run;
};

} // namespace velmora
