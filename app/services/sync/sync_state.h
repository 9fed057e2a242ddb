#pragma once
// What this device last knew of a project's cloud copy, and their preference records.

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

    // Request id -> content hash, in the order of the requests; a repeated id keeps its first
    // place and takes the last hash.
    void setHash(const QString& requestId, const QString& hash);
    std::optional<QString> hashOf(const QString& requestId) const;
    const QStringList& requestIds() const { return m_order; }
    qsizetype size() const { return m_order.size(); }

    bool operator==(const SyncState& other) const {
        return revision == other.revision && m_order == other.m_order && m_hashes == other.m_hashes;
    }

private:
    QStringList m_order;
    QHash<QString, QString> m_hashes;
};

// Tolerant reading: nothing for no text, an empty text, text that is not a JSON object or a
// "revision" that is present but not a number.
std::optional<SyncState> parseSyncState(const std::optional<QString>& text);
// Compact {"revision":N,"hashes":{id:hash,...}}.
QString writeSyncState(const SyncState& state);

// The manifest envelopes of one project that this device wrote or opened, each by its digest
// with the revision it first came under. Envelopes carry no revision, and every accepted
// manifest is a fresh envelope, so one seen under a lower revision and offered under a higher
// one is an old copy handed back under a new number.
class SeenEnvelopes {
public:
    // The newest this many are kept, so the record stays small beside the other preferences.
    static constexpr qsizetype kLimit = 1000;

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

} // namespace velmora
