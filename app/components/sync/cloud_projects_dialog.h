#pragma once
// The list of the projects in the cloud, with the name and request count where the stored key
// opens them, and the download of one into the builder: as a new project, or in place of the
// local project with the same id after a confirmation. A download goes on when the dialog closes.

#include "services/sync/sync_service.h"
#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace velmora {

class AppLabel;
class CloudSyncWork;

class CloudProjectsDialog : public AppDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kRowGap = 8;

    CloudProjectsDialog(CloudSyncWork& work, ModalController<bool> modal, QWidget* parent = nullptr);

    // What the dialog shows once a load has ended: without a key nothing else counts.
    struct Listing {
        bool hasKey = false;
        std::optional<QString> error;
        QList<RemoteProjectSummary> items;
        QSet<QString> localIds;
    };
    void showListing(Listing listing);
    // The row of the project shows progress instead of its button.
    void setDownloading(const QString& projectId, bool downloading);

    bool isLoading() const { return m_loading; }
    const QList<RemoteProjectSummary>& items() const { return m_items; }
    // The secondary line of a row: "ревизия N · запросов: M · уже в приложении", as applies.
    static QString rowDetails(const RemoteProjectSummary& item, bool local);

    // What the buttons do.
    void load();
    void setUpKey();
    void downloadProject(const QString& projectId);

private:
    using Self = QPointer<CloudProjectsDialog>;
    static bool isOpen(const Self& self) { return self && self->m_modal.isOpen(); }
    static QCoro::Task<> runLoad(Self self);
    static QCoro::Task<> runDownload(Self self, RemoteProjectSummary item);
    static QCoro::Task<> runKeySetup(Self self);
    void render();
    QWidget* makeRow(const RemoteProjectSummary& item);

    CloudSyncWork& m_work;
    ModalController<bool> m_modal;
    bool m_loading = true;
    bool m_hasKey = false;
    std::optional<QString> m_error;
    QList<RemoteProjectSummary> m_items;
    QSet<QString> m_local;
    // The downloads running from this dialog; their rows show progress instead of a button.
    QSet<QString> m_downloading;
    QVBoxLayout* m_content = nullptr;
};

// Opens the dialog over the context's window; completes when it closes (with true after a
// download).
QCoro::Task<std::optional<bool>> openCloudProjectsDialog(QWidget* context, CloudSyncWork& work);

} // namespace velmora
