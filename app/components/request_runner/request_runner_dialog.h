#pragma once
// The dialog in which a documented request is sent: it starts the run at once, shows the stages
// of the exchange while it runs, then the status, time and size, the body in a view that fits
// its type and the headers; the body can be copied or saved and the run repeated. Closing the
// dialog or repeating the run aborts the run it leaves.

#include "controllers/request_runner_controller.h"
#include "platform/plugins/plugins.h"
#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>

class QPushButton;
class QVBoxLayout;

namespace velmora {

class ResponseBodyView;
class SelectChip;

struct RunnerDialogDependencies {
    const RequestRunnerService& runner;
    plugins::FileDialogs& fileDialogs;
    const Clock* clock = nullptr; // none: the system's
};

// Opens the runner dialog over the context's window; completes when it is closed.
QCoro::Task<> openRequestRunner(QWidget* context, RunnerDialogDependencies dependencies,
                                RequestRunInput input);

// The method badge and the URL in the header, the stages or the answer in the body, and copy,
// save and repeat in the footer. It shows the run its controller holds and redraws on each
// change; the chosen tab is its own.
class RequestRunnerDialog : public AppDialog {
    Q_OBJECT
public:
    // Takes the controller and starts its run.
    RequestRunnerDialog(RequestRunnerController* controller, plugins::FileDialogs& fileDialogs,
                        ModalController<bool> modal, QWidget* parent = nullptr);

    RequestRunnerController* controller() const { return m_controller; }
    int tab() const { return m_tab; }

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
    RequestRunnerDialog(RequestRunnerController* controller, plugins::FileDialogs& fileDialogs,
                        ModalController<bool> modal, QWidget* parent, Parts parts);
    static Parts makeParts(const RequestRunnerController& controller);

    void render();
    void renderFooter();
    QWidget* buildResult();

    RequestRunnerController* m_controller;
    plugins::FileDialogs& m_fileDialogs;
    ModalController<bool> m_modal;
    int m_tab = 0;

    QVBoxLayout* m_content = nullptr;
    QWidget* m_shown = nullptr; // what the content shows now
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
