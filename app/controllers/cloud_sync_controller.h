#pragma once
// The state of the cloud sync dialog of one project and its flows: whether a key is stored,
// what this device last knew of the project's cloud copy and the cloud's record of it, and the
// upload (with the revision conflict), the download in its place, the deletion of a copy the key
// cannot open and the key's setup, replacement and forgetting.
//
// What the flows ask or tell the user goes through Prompts, which the dialog answers with its own
// dialogs and toasts. Once the dialog is no longer shown a flow asks and tells nothing more and
// takes no further step; the cloud work it started belongs to CloudSyncWork and runs to its end.

#include "models/api_docs/api_documentation_project.h"
#include "models/notice_kind.h"
#include "platform/async/async.h"
#include "services/sync/cloud_sync_work.h"
#include "services/sync/sync_state.h"
#include "services/sync/sync_types.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace velmora {

class FileLogger;
class SyncService;

class CloudSyncController : public QObject {
    Q_OBJECT
public:
    enum class ConflictAnswer { cancel, download, overwrite };
    enum class KeyAnswer { none, replace, forget };
    using NoticeKind = velmora::NoticeKind;

    // Each question gives nothing (cancel, none, false) when the user gave up.
    struct Prompts {
        // The cloud holds a newer revision than the upload was based on.
        std::function<QCoro::Task<ConflictAnswer>(std::int64_t revision)> conflict;
        // The cloud copy does not open with the key: delete it?
        std::function<QCoro::Task<bool>()> deleteUndecryptable;
        // A new key cannot open this many cloud copies: delete them?
        std::function<QCoro::Task<bool>(qsizetype count)> deleteDataOfAnotherKey;
        // Shows the key (and copies it); replace or forget it.
        std::function<QCoro::Task<KeyAnswer>(QString keyText)> manageKey;
        std::function<QCoro::Task<bool>()> confirmForget;
        // The key is gone and the cloud keeps this many copies sealed with it: delete them?
        std::function<QCoro::Task<bool>(qsizetype count)> deleteAfterForget;
        // The key setup (with replace even though a key is stored): the key, or nothing.
        std::function<QCoro::Task<std::optional<QString>>(bool replace)> setUpKey;
        std::function<void(QString text, NoticeKind kind)> notify;
        // A download replaced the project: the dialog ends with true.
        std::function<void()> downloaded;
        // Whether the dialog is still shown.
        std::function<bool()> isShown;
    };

    struct Dependencies {
        CloudSyncWork* work = nullptr;
    };

    // What a refresh has read.
    struct View {
        std::optional<QString> keyText;
        std::optional<SyncState> state;
        std::optional<CloudProjectRef> cloud;
    };

    CloudSyncController(Dependencies deps, ApiDocumentationProject project, Prompts prompts,
                        QObject* parent = nullptr);

    const ApiDocumentationProject& project() const { return m_project; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool hasKey() const { return m_keyText.has_value(); }
    const std::optional<QString>& keyText() const { return m_keyText; }
    const std::optional<SyncState>& state() const { return m_state; }
    const std::optional<CloudProjectRef>& cloud() const { return m_cloud; }

    // The key setup runs its own dialogs over these.
    SyncService& sync() const { return m_work.sync(); }
    FileLogger* logger() const { return m_work.logger(); }

    // Takes what was read and ends the loading.
    void showView(View view);
    void setBusy(bool busy);

    // The flows the dialog's buttons start. Upload, download and the key's flows do nothing
    // while another one runs (and download also without a cloud copy, manageKey without a key).
    QCoro::Task<> refresh();
    QCoro::Task<> upload();
    QCoro::Task<> download();
    QCoro::Task<> setUpKey(bool replace = false);
    QCoro::Task<> manageKey();

signals:
    void changed();

private:
    // Static: a flow asks after its wait, when the controller may have gone.
    static bool shown(const async::LifeGuard::Token& alive, const CloudSyncController* self) {
        return alive && (!self->m_prompts.isShown || self->m_prompts.isShown());
    }
    static void notify(const async::LifeGuard::Token& alive, const CloudSyncController* self,
                       const QString& text, NoticeKind kind);
    QCoro::Task<> runUpload(bool force);
    QCoro::Task<> runDownload();
    QCoro::Task<> runKeySetup(bool replace);
    QCoro::Task<> resolveConflict(std::int64_t revision);
    QCoro::Task<> offerDeleteCloudCopy();
    QCoro::Task<> checkDataOfAnotherKey();
    QCoro::Task<> forgetKey();

    CloudSyncWork& m_work;
    ApiDocumentationProject m_project;
    Prompts m_prompts;

    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_keyText;
    std::optional<SyncState> m_state;
    std::optional<CloudProjectRef> m_cloud;
    async::LifeGuard m_life;
};

} // namespace velmora
