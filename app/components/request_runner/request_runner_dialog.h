#pragma once
// The dialog in which a documented request is sent: it starts the run at once, shows the stages
// of the exchange while it runs, then the status, time and size, the body in a view that fits
// its type and the headers; the body can be copied or saved and the run repeated. Closing the
// dialog or repeating the run aborts the run it leaves.

#include "components/request_runner/runner_parts.h"
#include "models/api_docs/api_documentation_project.h"
#include "platform/plugins/plugins.h"
#include "services/request_runner_service.h"
#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>

class QPushButton;
class QVBoxLayout;

namespace velmora {

class ResponseBodyView;
class SelectChip;

struct RunnerDialogDependencies {
    const RequestRunnerService& runner;
    plugins::FileDialogs& fileDialogs;
};

// What a run sends: the request, its project and the payload confirmed in the payload dialog.
struct RequestRunInput {
    ApiRequestDefinition request;
    ApiDocumentationProject project;
    QString bodyText;
    OrderedStringMap pathValues;
    OrderedStringMap queryValues;
};

// Opens the runner dialog over the context's window; completes when it is closed.
QCoro::Task<> openRequestRunner(QWidget* context, RunnerDialogDependencies dependencies,
                                RequestRunInput input);

// The method badge and the URL in the header, the stages or the answer in the body, and copy,
// save and repeat in the footer.
class RequestRunnerDialog : public AppDialog {
    Q_OBJECT
public:
    RequestRunnerDialog(RunnerDialogDependencies dependencies, RequestRunInput input,
                        ModalController<bool> modal, QWidget* parent = nullptr);

    const QString& url() const { return m_url; }
    const RunnerStages& stages() const { return m_stages; }
    bool isFinished() const { return m_finished; }
    const std::optional<RequestRunResult>& result() const { return m_result; }
    const std::optional<QString>& errorText() const { return m_error; }
    int tab() const { return m_tab; }
    bool isRunning() const { return m_run.isRunning(); }

    void selectTab(int tab);
    // Only once the run has finished.
    void rerun();
    QCoro::Task<> copyBody();
    QCoro::Task<> saveBody();
    static QString suggestedFileName(const RequestRunResult& result);

    QWidget* footer() const { return m_footer; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* repeatButton() const { return m_repeat; }
    ResponseBodyView* bodyView() const { return m_bodyView; }
    QString footerText() const;

private:
    struct Parts;
    RequestRunnerDialog(RunnerDialogDependencies dependencies, RequestRunInput input,
                        ModalController<bool> modal, QWidget* parent, Parts parts);
    static Parts makeParts(const RequestRunInput& input);

    void start();
    void onEvent(const RequestRunEvent& event);
    void render();
    void renderFooter();
    QWidget* buildResult();

    RunnerDialogDependencies m_dependencies;
    RequestRunInput m_input;
    QString m_url;
    RunnerStages m_stages;
    std::optional<RequestRunResult> m_result;
    std::optional<QString> m_error;
    bool m_finished = false;
    int m_tab = 0;
    QElapsedTimer m_lastEvent;
    RequestRunHandle m_run;

    QVBoxLayout* m_content = nullptr;
    QWidget* m_shown = nullptr; // what the content shows now
    QWidget* m_resultBox = nullptr;
    ResponseBodyView* m_bodyView = nullptr;
    QWidget* m_headersView = nullptr;
    SelectChip* m_answerTab = nullptr;
    SelectChip* m_headersTab = nullptr;
    QWidget* m_footer = nullptr;
    QWidget* m_footerLeft = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_repeat = nullptr;
};

} // namespace velmora
