#pragma once
// What this device last knew of a project's cloud copy, and its preference record.

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace velmora {

struct SyncState {
    // The cloud revision this device last synced with.
    std::int64_t revision = 0;
    // The newest cloud revision this device has been told of since (a listing, the cloud's
    // record, a refused upload). A cloud copy older than newestKnown() is a rollback, not news.
    std::int64_t seenRevision = 0;
    std::int64_t newestKnown() const { return std::max(revision, seenRevision); }

    // Request id -> content hash, in the order of the requests; a repeated id keeps its first
    // place and takes the last hash.
    void setHash(const QString& requestId, const QString& hash);
    std::optional<QString> hashOf(const QString& requestId) const;
    const QStringList& requestIds() const { return m_order; }
    qsizetype size() const { return m_order.size(); }

    bool operator==(const SyncState& other) const {
        return revision == other.revision && seenRevision == other.seenRevision && m_order == other.m_order &&
               m_hashes == other.m_hashes;
    }

private:
    QStringList m_order;
    QHash<QString, QString> m_hashes;
};

// Tolerant reading: nothing for no text, an empty text, text that is not a JSON object or a
// "revision" that is present but not a number.
std::optional<SyncState> parseSyncState(const std::optional<QString>& text);
// Compact {"revision":N,"hashes":{id:hash,...}}, with "seen":M after "revision" only when a
// newer revision than the synced one is known.
QString writeSyncState(const SyncState& state);

} // namespace velmora
