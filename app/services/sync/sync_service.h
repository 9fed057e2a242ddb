#pragma once
// The cloud sync of documentation projects: the sync key, what this device last knew of each
// project's cloud copy, and upload, download and listing of projects. Everything sealed with the
// key on this device; the service sees only envelopes, revisions and content hashes.

#include "models/api_docs/api_documentation_project.h"
#include "platform/plugins/plugins.h"
#include "platform/stores/preferences.h"
#include "services/sync/sync_api.h"
#include "services/sync/sync_key_store.h"
#include "services/sync/sync_state.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

struct RemoteProjectSummary {
    CloudProjectRef ref;
    std::optional<QString> name;     // none when the manifest cannot be read
    std::optional<int> requestCount; // likewise
    // The cloud lists the project but holds no manifest for it (a 404), as opposed to one the key
    // cannot open or that could not be fetched.
    bool manifestMissing = false;
};

class SyncService {
public:
    static inline const QString kStatePrefix = SyncRecords::kStatePrefix;
    static inline const QString kSeenPrefix = SyncRecords::kSeenPrefix;

    // Stores a downloaded project, replacing the local project with the same id or adding it.
    // It receives the project by value and must guard whatever it writes into.
    using ProjectSink = std::function<QCoro::Task<void>(ApiDocumentationProject)>;

    struct Dependencies {
        SyncApi* api = nullptr;
        // The program's preferences store (the storage service's), where the states are kept.
        Preferences* preferences = nullptr;
        plugins::SecureStore* secureStore = nullptr;
        // Where a key the secure store did not keep is reported.
        SyncKeyStore::ErrorLog logError = {};
    };

    explicit SyncService(Dependencies deps);

    QCoro::Task<bool> hasKey();
    QCoro::Task<std::optional<QString>> getKeyString();
    // Nothing also when the stored text does not read as a key.
    QCoro::Task<std::optional<QByteArray>> getKey();
    // Both store the key text and forget every project's state. A key the secure store does not
    // keep is held for the rest of the run (keyHeldForThisRun tells).
    QCoro::Task<QString> createKey(std::vector<int> entropy);
    QCoro::Task<QString> importKey(QString pasted);
    // Fails when the secure store still holds the key afterwards.
    QCoro::Task<void> forgetKey();
    // The key lives in this run's memory only: it will not outlive the program.
    bool keyHeldForThisRun() const { return m_keys.heldForThisRun(); }
    void clearAllStates();

    std::optional<SyncState> loadState(const QString& projectId) const;
    SeenEnvelopes seenEnvelopes(const QString& projectId) const;
    std::optional<NewestRevision> newestRevision(const QString& projectId) const;
    // Forgets what this device knew of a cloud copy that is gone (deleted from here).
    void forgetState(const QString& projectId);

    // The cloud's record of the project (none when it holds no copy). Its revision is only the
    // service's word: nothing is recorded of it.
    QCoro::Task<std::optional<CloudProjectRef>> cloudRecord(QString projectId);

    // Sends the requests whose content changed since the last known state, then the manifest,
    // which seals the revision it is to become and the digest of the manifest it replaces.
    // Throws SyncConflictException when the cloud moved on (unless forced), also when the cloud
    // holds, under this device's revision, another manifest than the one this device last had.
    QCoro::Task<UploadedCopy> upload(ApiDocumentationProject project, bool force = false);
    // Fetches, opens and rebuilds the project, hands it to the sink and only after the sink has
    // stored it records the new state. Refused before the sink is called: a manifest sealed under
    // another revision than the service states (SyncMislabelledCopyException) or under an older
    // one than this device has opened or written (SyncOutdatedCopyException). A manifest of an
    // earlier version, which seals no revision, is refused when this device saw it under a lower
    // revision than it is offered under (SyncReplayedCopyException) or when it is offered under
    // an older one.
    QCoro::Task<ApiDocumentationProject> download(QString projectId, ProjectSink store);

    QCoro::Task<QList<RemoteProjectSummary>> listRemoteProjects();
    // Never fail: any failure gives an empty result.
    QCoro::Task<QStringList> listRemoteProjectIds();
    QCoro::Task<QSet<QString>> remoteProjectIds();

    // The manifest's "project" member: the project's JSON without "schemaVersion" and "requests".
    static Json projectMeta(const ApiDocumentationProject& project);

private:
    QCoro::Task<QByteArray> requireKey();
    // What this device holds of the project from now on: its state and, under the key, its newest
    // revision.
    void recordSynced(const QString& projectId, const SyncState& state, const QByteArray& key);
    // The newest revision this device opened or wrote under the key (its state's at least).
    std::int64_t newestUnder(const QString& projectId, const QByteArray& key) const;
    // Records a manifest envelope of an earlier version this device opened, under its revision.
    void noteEnvelope(const QString& projectId, const QString& envelope, std::int64_t revision);
    QCoro::Task<QString> storeKey(QString keyText);
    // Logs the failure being handled, which the caller turns into an empty answer.
    void logCurrentFailure(const QString& message) const;

    SyncApi& m_api;
    SyncRecords m_records;
    SyncKeyStore m_keys;
    SyncKeyStore::ErrorLog m_logError;
};

} // namespace velmora
