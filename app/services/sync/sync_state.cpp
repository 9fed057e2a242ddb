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
    if (const auto it = json->find("seen"); it != json->end()) {
        // Only a hint: a record that does not read keeps what it says of the sync itself.
        state.seenRevision = SyncApi::integerOf(*it).value_or(0);
    }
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
    if (state.seenRevision > state.revision) {
        record["seen"] = state.seenRevision;
    }
    record["hashes"] = std::move(hashes);
    return QString::fromStdString(writeJson(record));
}

} // namespace velmora
