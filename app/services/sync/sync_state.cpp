/*
 * Turns what this device knows of each project's cloud copy into JSON text and back, and keeps
 * those texts in the preferences store within a total size budget. The parse and write functions
 * form pairs, and SyncRecords joins them to a store key made of a prefix and the project id.
 * Reading parses the stored text anew on each call; text that is not a JSON object counts as no
 * record. Writing always ends in save, which makes room at the cost of other projects' records
 * before it stores the new one.
 */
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

// The revision and the manifest digest stay, so the state still tells which copy the device last
// held. Both containers are emptied together because size() and requestIds() read the list while
// hashOf() reads the map.
void SyncState::clearHashes() {
    m_order.clear();
    m_hashes.clear();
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
    // A record without this member stays usable with revision 0, while a value that does not read
    // as an integer rejects the whole record.
    if (const auto it = json->find("revision"); it != json->end()) {
        const auto revision = SyncApi::integerOf(*it);
        if (!revision) {
            return std::nullopt;
        }
        state.revision = *revision;
    }
    if (const auto it = json->find("manifest"); it != json->end() && it->is_string()) {
        state.manifest = textOrJson(*it);
    }
    // A "seen" member of earlier versions held revisions the cloud only claimed: not read.
    if (const auto it = json->find("hashes"); it != json->end() && it->is_object()) {
        // Going through setHash refills the order list along with the map.
        for (auto h = it->begin(); h != it->end(); ++h) {
            state.setHash(QString::fromStdString(h.key()), textOrJson(h.value()));
        }
    }
    return state;
}

QString writeSyncState(const SyncState& state, qsizetype maxBytes) {
    Json record = Json::object();
    record["revision"] = state.revision;
    if (!state.manifest.isEmpty()) {
        record["manifest"] = state.manifest.toStdString();
    }
    record["hashes"] = Json::object();
    // Measured with "hashes" still an empty object, so its braces are already counted and each
    // entry below adds only its own bytes.
    qsizetype size = static_cast<qsizetype>(writeJson(record).size());
    Json& hashes = record["hashes"];
    for (const QString& id : state.requestIds()) {
        Json name(id.toStdString());
        Json hash(state.hashOf(id).value_or(QString()).toStdString());
        // "name":"hash" and a comma.
        const auto entry = static_cast<qsizetype>(writeJson(name).size() + writeJson(hash).size() + 2);
        // Stops at the first entry that does not fit, even if a later one is shorter, so the kept
        // hashes are those of the leading requests.
        if (size + entry > maxBytes) {
            break;
        }
        size += entry;
        hashes[name.get<std::string>()] = std::move(hash);
    }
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
    // A repeated digest returns here and keeps both its first revision and its place in the order.
    if (digest.isEmpty() || m_revisions.contains(digest)) {
        return;
    }
    m_order.append(digest);
    m_revisions.insert(digest, revision);
    // List and map shrink together, so each listed digest has a revision. Adding a 65th digest
    // drops the first one listed.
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
        // An unreadable value costs only its own entry, and add applies the limit and the refusal
        // of empty digests to stored text too.
        if (const auto revision = SyncApi::integerOf(it.value())) {
            seen.add(QString::fromStdString(it.key()), *revision);
        }
    }
    return seen;
}

QString writeSeenEnvelopes(const SeenEnvelopes& seen) {
    Json record = Json::object();
    for (const QString& digest : seen.digests()) {
        // Dereferenced unchecked because add puts a digest in the list and the map together and
        // evicts it from both.
        record[digest.toStdString()] = *seen.revisionOf(digest);
    }
    return QString::fromStdString(writeJson(record));
}

std::optional<NewestRevision> parseNewestRevision(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    const auto json = tryParseJson(*text);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    const Json* revision = jsonMember(*json, "revision");
    const Json* keyId = jsonMember(*json, "key");
    const auto number = revision ? SyncApi::integerOf(*revision) : std::nullopt;
    // Both members are required: a revision counts only under the key it was seen with, so no
    // default stands in for either, unlike the state's revision.
    if (!number || !keyId || !keyId->is_string()) {
        return std::nullopt;
    }
    return NewestRevision{*number, textOrJson(*keyId)};
}

QString writeNewestRevision(const NewestRevision& newest) {
    Json record = Json::object();
    record["revision"] = newest.revision;
    record["key"] = newest.keyId.toStdString();
    return QString::fromStdString(writeJson(record));
}

std::optional<SyncState> SyncRecords::state(const QString& projectId) const {
    return parseSyncState(m_preferences.getString(kStatePrefix + projectId));
}

SeenEnvelopes SyncRecords::seen(const QString& projectId) const {
    return parseSeenEnvelopes(m_preferences.getString(kSeenPrefix + projectId));
}

std::optional<NewestRevision> SyncRecords::newest(const QString& projectId) const {
    return parseNewestRevision(m_preferences.getString(kNewestPrefix + projectId));
}

bool SyncRecords::saveState(const QString& projectId, const SyncState& state) {
    return save(kStatePrefix + projectId, writeSyncState(state));
}

bool SyncRecords::saveSeen(const QString& projectId, const SeenEnvelopes& seen) {
    return save(kSeenPrefix + projectId, writeSeenEnvelopes(seen));
}

bool SyncRecords::saveNewest(const QString& projectId, const NewestRevision& newest) {
    return save(kNewestPrefix + projectId, writeNewestRevision(newest));
}

void SyncRecords::forget(const QString& projectId) {
    m_preferences.remove(kStatePrefix + projectId);
    m_preferences.remove(kNewestPrefix + projectId);
}

void SyncRecords::clearAllStates() {
    for (const QString& key : m_preferences.keys()) {
        if (key.startsWith(kStatePrefix)) {
            m_preferences.remove(key);
        }
    }
}

// Decides what counts toward the budget; preferences under other prefixes are neither measured nor
// removed.
bool SyncRecords::isRecord(const QString& key) const {
    return key.startsWith(kStatePrefix) || key.startsWith(kSeenPrefix) || key.startsWith(kNewestPrefix);
}

namespace {

// The bytes of a text as a JSON string in the file, quotes included (a control character counts
// as its longest escape).
qsizetype jsonTextBytes(const QString& text) {
    qsizetype bytes = 2;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20) {
            bytes += 6;
        } else if (u < 0x80) {
            bytes += (u == u'"' || u == u'\\') ? 2 : 1;
        } else if (u < 0x800 || c.isSurrogate()) {
            bytes += 2; // a surrogate pair takes four
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

} // namespace

// For key "k" and value "v" this gives 3 + 3 + 6 = 12.
qsizetype SyncRecords::cost(const QString& key, const QString& value) {
    // "key": "value", on a line of its own in the indented file.
    return jsonTextBytes(key) + jsonTextBytes(value) + 6;
}

qsizetype SyncRecords::bytesUsed() const {
    qsizetype total = 0;
    for (const QString& key : m_preferences.keys()) {
        if (isRecord(key)) {
            total += cost(key, m_preferences.getString(key).value_or(QString()));
        }
    }
    return total;
}

bool SyncRecords::save(const QString& key, const QString& value) {
    const QString current = m_preferences.getString(key).value_or(QString());
    // The contains check tells a missing record from one stored as empty text, which both read as
    // empty here.
    if (m_preferences.contains(key) && current == value) {
        return true;
    }
    // What the other records take, kept up to date as they shrink.
    qsizetype others = bytesUsed() - (m_preferences.contains(key) ? cost(key, current) : 0);
    const qsizetype wanted = cost(key, value);
    // Captures by reference, so each call sees the current total. With 1,048,000 bytes in other
    // records and 1,000 wanted, the sum is 424 over the 1,048,576 allowed and the loops below
    // start freeing.
    const auto fits = [&] { return others + wanted <= kBudgetBytes; };
    // The hashes only save uploads; the revisions are what guards against old copies.
    for (const QString& other : m_preferences.keys()) {
        if (fits()) {
            break;
        }
        if (other == key || !other.startsWith(kStatePrefix)) {
            continue;
        }
        const QString text = m_preferences.getString(other).value_or(QString());
        std::optional<SyncState> state = parseSyncState(text);
        // A state that does not parse or holds no hashes has nothing to give up and is left as it
        // is.
        if (state && state->size() > 0) {
            state->clearHashes();
            const QString shorter = writeSyncState(*state);
            m_preferences.setString(other, shorter);
            // The difference is negative, which brings the total down without measuring the whole
            // store again.
            others += cost(other, shorter) - cost(other, text);
        }
    }
    // Runs only while clearing hashes was not enough. These records are removed whole, and newest
    // revisions are not touched by either loop.
    for (const QString& other : m_preferences.keys()) {
        if (fits()) {
            break;
        }
        if (other != key && other.startsWith(kSeenPrefix)) {
            others -= cost(other, m_preferences.getString(other).value_or(QString()));
            m_preferences.remove(other);
        }
    }
    // When the record still does not fit, its previous text stays in place and the caller gets
    // false; what was cleared from other projects is not put back.
    return fits() && m_preferences.setString(key, value);
}

} // namespace velmora
