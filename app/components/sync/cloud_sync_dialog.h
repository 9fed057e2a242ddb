#pragma once
// The cloud sync dialog of one project: whether the cloud holds a copy and at which revision,
// upload (with the revision conflict), download in its place, and the sync key (set up, show and
// copy, replace, forget). The cloud work it starts belongs to CloudSyncWork and goes on when the
// dialog closes; a downloaded project replaces the project with its id, wherever that now is.

#include "components/sync/cloud_sync_prompts.h"
#include "models/api_docs/api_documentation_project.h"
#include "services/sync/sync_state.h"
#include "services/sync/sync_types.h"
#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class QProgressBar;
class QPushButton;

namespace velmora {

class AppLabel;
class AppProgressRing;
class CloudSyncWork;

class CloudSyncDialog : public AppDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;

    CloudSyncDialog(CloudSyncWork& work, ApiDocumentationProject project, ModalController<bool> modal,
                    QWidget* parent = nullptr);

    // What the dialog shows once a refresh has read it.
    struct View {
        std::optional<QString> keyText;
        std::optional<SyncState> state;
        std::optional<CloudProjectRef> cloud;
    };
    void showView(View view);
    void setBusy(bool busy);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool hasKey() const { return m_hasKey; }
    const std::optional<CloudProjectRef>& cloudRecord() const { return m_cloud; }

    // What the buttons do.
    void refresh();
    void upload();
    void download();
    void setUpKey();
    void manageKey();

private:
    struct Parts;
    CloudSyncDialog(CloudSyncWork& work, ApiDocumentationProject project, ModalController<bool> modal,
                    QWidget* parent, Parts parts);
    static Parts makeParts(const QString& projectName);

    using Self = QPointer<CloudSyncDialog>;
    static bool isOpen(const Self& self) { return self && self->m_modal.isOpen(); }
    static QCoro::Task<> runRefresh(Self self);
    static QCoro::Task<> runUpload(Self self, bool force);
    static QCoro::Task<> resolveConflict(Self self, std::int64_t revision);
    static QCoro::Task<> runDownload(Self self);
    static QCoro::Task<> offerDeleteCloudCopy(Self self);
    static QCoro::Task<> runKeySetup(Self self, bool replace);
    static QCoro::Task<> checkDataOfAnotherKey(Self self);
    static QCoro::Task<> runKeyManagement(Self self);
    static QCoro::Task<> forgetKey(Self self);
    void render();

    CloudSyncWork& m_work;
    ApiDocumentationProject m_project;
    ModalController<bool> m_modal;

    bool m_loading = true;
    bool m_busy = false;
    bool m_hasKey = false;
    std::optional<QString> m_keyText;
    std::optional<SyncState> m_state;
    std::optional<CloudProjectRef> m_cloud;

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
