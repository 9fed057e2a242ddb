#pragma once
// The list of the projects in the cloud, with the name and request count where the stored key
// opens them, and the download of one into the builder: as a new project, or in place of the
// local project with the same id after a confirmation. Its state and flows are
// CloudProjectsController's; the dialog answers its questions and redraws on every change. A
// download goes on when the dialog closes.

#include "controllers/cloud_projects_controller.h"
#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>

#include <optional>

class QVBoxLayout;

namespace velmora {

class CloudSyncWork;

class CloudProjectsDialog : public AppDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kRowGap = 8;

    CloudProjectsDialog(CloudSyncWork& work, ModalController<bool> modal, QWidget* parent = nullptr);

    CloudProjectsController* controller() const { return m_controller; }

private:
    struct Parts;
    CloudProjectsDialog(CloudSyncWork& work, ModalController<bool> modal, QWidget* parent, Parts parts);
    static Parts makeParts();
    // The secondary line of a row: "ревизия N · запросов: M · уже в приложении", as applies.
    static QString rowDetails(const RemoteProjectSummary& item, bool local);
    CloudProjectsController::Prompts prompts();
    void render();
    QWidget* makeRow(const RemoteProjectSummary& item);

    ModalController<bool> m_modal;
    CloudProjectsController* m_controller = nullptr;
    QVBoxLayout* m_content = nullptr;
};

// Opens the dialog over the context's window; completes when it closes (with true after a
// download).
QCoro::Task<std::optional<bool>> openCloudProjectsDialog(QWidget* context, CloudSyncWork& work);

} // namespace velmora
