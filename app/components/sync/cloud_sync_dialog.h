#pragma once
// The cloud sync dialog of one project: whether the cloud holds a copy and at which revision,
// upload (with the revision conflict), download in its place, and the sync key (set up, show and
// copy, replace, forget). Its state and flows are CloudSyncController's; the dialog answers the
// controller's questions with its own dialogs and toasts and redraws on every change. The cloud
// work goes on when the dialog closes; a downloaded project replaces the project with its id,
// wherever that now is.

#include "controllers/cloud_sync_controller.h"
#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class QProgressBar;
class QPushButton;

namespace velmora {

class AppLabel;
class CloudSyncWork;

class CloudSyncDialog : public AppDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;

    CloudSyncDialog(CloudSyncWork& work, ApiDocumentationProject project, ModalController<bool> modal,
                    QWidget* parent = nullptr);

    CloudSyncController* controller() const { return m_controller; }

private:
    struct Parts;
    CloudSyncDialog(CloudSyncWork& work, ApiDocumentationProject project, ModalController<bool> modal,
                    QWidget* parent, Parts parts);
    static Parts makeParts(const QString& projectName);
    CloudSyncController::Prompts prompts();
    void render();

    ModalController<bool> m_modal;
    CloudSyncController* m_controller = nullptr;

    QWidget* m_loadingView = nullptr;
    QWidget* m_noKeyView = nullptr;
    QWidget* m_keyView = nullptr;
    QPushButton* m_createKey = nullptr;
    QPushButton* m_pasteKey = nullptr;
    AppLabel* m_cloudLine = nullptr;
    AppLabel* m_stateLine = nullptr;
    QPushButton* m_upload = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_keyButton = nullptr;
    QProgressBar* m_progress = nullptr;
};

// Opens the dialog over the context's window for the project and completes when it closes
// (with true after a download replaced the project).
QCoro::Task<std::optional<bool>> openCloudSyncDialog(QWidget* context, CloudSyncWork& work,
                                                     ApiDocumentationProject project);

} // namespace velmora
