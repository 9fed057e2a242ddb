#include "services/sync/sync_state.h"

#include "models/text_form.h"
#include "platform/json/json.h"
#include "services/sync/sync_api.h"

namespace velmora {

void SyncState::setHash(const QString& requestId, const QString& hash) {
    if (!m_hashes.contains(requestId)) {
        m_order.append(requestId);
    }
    m_hashes.insert(requestId, hash);
}

std::optional<QString> SyncState::hashOf(const QString& requestId) const {
    const auto it = m_hashes.constFind(requestId);
    if (it == m_hashes.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

std::optional<SyncState> parseSyncState(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    const auto json = tryParseJson(*text);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    SyncState state;
    if (const auto it = json->find("revision"); it != json->end()) {
        const auto revision = SyncApi::integerOf(*it);
        if (!revision) {
            return std::nullopt;
        }
        state.revision = *revision;
    }
    // A "seen" member of earlier versions held revisions the cloud only claimed: not read.
    if (const auto it = json->find("hashes"); it != json->end() && it->is_object()) {
        for (auto h = it->begin(); h != it->end(); ++h) {
            state.setHash(QString::fromStdString(h.key()), textOrJson(h.value()));
        }
    }
    return state;
}

QString writeSyncState(const SyncState& state) {
    Json hashes = Json::object();
    for (const QString& id : state.requestIds()) {
        hashes[id.toStdString()] = state.hashOf(id).value_or(QString()).toStdString();
    }
    Json record = Json::object();
    record["revision"] = state.revision;
    record["hashes"] = std::move(hashes);
    return QString::fromStdString(writeJson(record));
}

std::optional<std::int64_t> SeenEnvelopes::revisionOf(const QString& digest) const {
    const auto it = m_revisions.constFind(digest);
    if (it == m_revisions.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void SeenEnvelopes::add(const QString& digest, std::int64_t revision) {
    if (digest.isEmpty() || m_revisions.contains(digest)) {
        return;
    }
    m_order.append(digest);
    m_revisions.insert(digest, revision);
    while (m_order.size() > kLimit) {
        m_revisions.remove(m_order.takeFirst());
    }
}

SeenEnvelopes parseSeenEnvelopes(const std::optional<QString>& text) {
    SeenEnvelopes seen;
    if (!text || text->isEmpty()) {
        return seen;
    }
    const auto json = tryParseJson(*text);
    if (!json || !json->is_object()) {
        return seen;
    }
    for (auto it = json->begin(); it != json->end(); ++it) {
        if (const auto revision = SyncApi::integerOf(it.value())) {
            seen.add(QString::fromStdString(it.key()), *revision);
        }
    }
    return seen;
}

QString writeSeenEnvelopes(const SeenEnvelopes& seen) {
    Json record = Json::object();
    for (const QString& digest : seen.digests()) {
        record[digest.toStdString()] = *seen.revisionOf(digest);
    }
    return QString::fromStdString(writeJson(record));
}

} // namespace velmora
