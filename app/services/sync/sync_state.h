#pragma once
// What this device last knew of a project's cloud copy, and their preference records.

#include "platform/stores/preferences.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace velmora {

struct SyncState {
    // The cloud revision this device last synced with: one whose manifest it wrote or opened.
    // Revisions it was only told of (a listing, the cloud's record, a refused upload) are not
    // kept: nothing authenticates them.
    std::int64_t revision = 0;
    // The digest of that revision's manifest envelope (SyncCrypto::envelopeDigest); empty in the
    // records of earlier versions.
    QString manifest;

    // Request id -> content hash, in the order of the requests; a repeated id keeps its first
    // place and takes the last hash.
    void setHash(const QString& requestId, const QString& hash);
    std::optional<QString> hashOf(const QString& requestId) const;
    const QStringList& requestIds() const { return m_order; }
    qsizetype size() const { return m_order.size(); }

    // Forgets the hashes: the next upload sends every request object again.
    void clearHashes();

    bool operator==(const SyncState& other) const {
        return revision == other.revision && manifest == other.manifest && m_order == other.m_order &&
               m_hashes == other.m_hashes;
    }

private:
    QStringList m_order;
    QHash<QString, QString> m_hashes;
};

// Tolerant reading: nothing for no text, an empty text, text that is not a JSON object or a
// "revision" that is present but not a number.
std::optional<SyncState> parseSyncState(const std::optional<QString>& text);
// Compact {"revision":N,"manifest":digest,"hashes":{id:hash,...}}. The hashes only save uploads,
// so those that would take the record past maxBytes are left out (the requests they name are
// sent again).
inline constexpr qsizetype kMaxSyncStateBytes = 64 * 1024;
QString writeSyncState(const SyncState& state, qsizetype maxBytes = kMaxSyncStateBytes);

// The manifest envelopes without a sealed revision (written by earlier versions) of one project
// that this device opened, each by its digest with the revision it first came under. Every
// accepted manifest is a fresh envelope, so one seen under a lower revision and offered under a
// higher one is an old copy handed back under a new number.
class SeenEnvelopes {
public:
    // The newest this many are kept, so the record stays small beside the other preferences.
    static constexpr qsizetype kLimit = 64;

    std::optional<std::int64_t> revisionOf(const QString& digest) const;
    // Keeps the first revision a digest came under.
    void add(const QString& digest, std::int64_t revision);
    // Oldest first.
    const QStringList& digests() const { return m_order; }
    bool operator==(const SeenEnvelopes&) const = default;

private:
    QStringList m_order;
    QHash<QString, std::int64_t> m_revisions;
};

// Tolerant as well: what does not read is left out.
SeenEnvelopes parseSeenEnvelopes(const std::optional<QString>& text);
// Compact {digest:revision,...}, oldest first.
QString writeSeenEnvelopes(const SeenEnvelopes& seen);

// The newest revision of a project's cloud copy that this device opened or wrote under one key.
// It outlives the project's state (a new key forgets every state) so that the same key imported
// again still refuses copies older than what the device already held.
struct NewestRevision {
    std::int64_t revision = 0;
    QString keyId; // SyncCrypto::keyId of the key it was seen under
    bool operator==(const NewestRevision&) const = default;
};

std::optional<NewestRevision> parseNewestRevision(const std::optional<QString>& text);
QString writeNewestRevision(const NewestRevision& newest);

// The sync service's records in the preferences store: per project its state, its newest revision
// and the earlier versions' manifests it opened. Each record is bounded, and all of them together
// stay within kBudgetBytes of the preferences file: past it the other projects' hashes go first,
// then their records of earlier manifests; what would still not fit is not written.
class SyncRecords {
public:
    static inline const QString kStatePrefix = QStringLiteral("sync.state.v1.");
    // Kept when the key or a project's state is forgotten: a key imported again opens the same
    // old envelopes.
    static inline const QString kSeenPrefix = QStringLiteral("sync.envelopes.v1.");
    static inline const QString kNewestPrefix = QStringLiteral("sync.newest.v1.");
    static constexpr qsizetype kBudgetBytes = 1024 * 1024;

    explicit SyncRecords(Preferences& preferences) : m_preferences(preferences) {}

    std::optional<SyncState> state(const QString& projectId) const;
    SeenEnvelopes seen(const QString& projectId) const;
    std::optional<NewestRevision> newest(const QString& projectId) const;

    // False when the record did not fit in the budget (or the store did not keep it).
    bool saveState(const QString& projectId, const SyncState& state);
    bool saveSeen(const QString& projectId, const SeenEnvelopes& seen);
    bool saveNewest(const QString& projectId, const NewestRevision& newest);

    // The project's state and newest revision (its cloud copy is gone).
    void forget(const QString& projectId);
    // Every project's state.
    void clearAllStates();

    // What the records take in the preferences file, as the file writes them.
    qsizetype bytesUsed() const;

private:
    bool save(const QString& key, const QString& value);
    static qsizetype cost(const QString& key, const QString& value);
    bool isRecord(const QString& key) const;

    Preferences& m_preferences;
};

} // namespace velmora
