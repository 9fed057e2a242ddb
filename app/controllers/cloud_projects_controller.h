#pragma once
// The state of the cloud projects dialog and its flows: whether a key is stored, the cloud's
// projects (with name and request count where the key opens them), which of them are on this
// device, the failure of the last listing, and the downloads running from the dialog.
//
// What the flows ask or tell the user goes through Prompts, answered by the dialog. Once the
// dialog is no longer shown a flow asks and tells nothing more; a download it started runs to
// its end on CloudSyncWork and puts the project in place.

#include "models/notice_kind.h"
#include "platform/async/async.h"
#include "services/sync/cloud_sync_work.h"
#include "services/sync/sync_service.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

namespace velmora {

class FileLogger;

class CloudProjectsController : public QObject {
    Q_OBJECT
public:
    using NoticeKind = velmora::NoticeKind;

    struct Prompts {
        // The project (by its name, or its id without one) is on this device: replace it?
        std::function<QCoro::Task<bool>(QString name)> confirmReplace;
        // The key setup: the key, or nothing.
        std::function<QCoro::Task<std::optional<QString>>()> setUpKey;
        std::function<void(QString text, NoticeKind kind)> notify;
        // A download put a project in place: the dialog ends with true.
        std::function<void()> downloaded;
        // Whether the dialog is still shown.
        std::function<bool()> isShown;
    };

    struct Dependencies {
        CloudSyncWork* work = nullptr;
    };

    // What a load has read: without a key nothing else counts.
    struct Listing {
        bool hasKey = false;
        std::optional<QString> error;
        QList<RemoteProjectSummary> items;
        QSet<QString> localIds;
    };

    CloudProjectsController(Dependencies deps, Prompts prompts, QObject* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool hasKey() const { return m_hasKey; }
    const std::optional<QString>& error() const { return m_error; }
    const QList<RemoteProjectSummary>& items() const { return m_items; }
    bool isLocal(const QString& projectId) const { return m_local.contains(projectId); }
    bool isDownloading(const QString& projectId) const { return m_downloading.contains(projectId); }

    // The key setup runs its own dialogs over these.
    SyncService& sync() const { return m_work.sync(); }
    FileLogger* logger() const { return m_work.logger(); }

    // Takes what was read and ends the loading.
    void showListing(Listing listing);
    // The row of the project shows progress instead of its button.
    void setDownloading(const QString& projectId, bool downloading);

    QCoro::Task<> load();
    QCoro::Task<> setUpKey();
    // Nothing for a project not listed or already being downloaded.
    QCoro::Task<> download(QString projectId);

signals:
    void changed();

private:
    // Static: a flow asks after its wait, when the controller may have gone.
    static bool shown(const async::LifeGuard::Token& alive, const CloudProjectsController* self) {
        return alive && (!self->m_prompts.isShown || self->m_prompts.isShown());
    }
    QCoro::Task<> runDownload(RemoteProjectSummary item);

    CloudSyncWork& m_work;
    Prompts m_prompts;
    bool m_loading = true;
    bool m_hasKey = false;
    std::optional<QString> m_error;
    QList<RemoteProjectSummary> m_items;
    QSet<QString> m_local;
    // The downloads running from this dialog.
    QSet<QString> m_downloading;
    async::LifeGuard m_life;
};

} // namespace velmora
