/*
 * Keeps the entries in a list that sets the order, and beside it a hash from key to list position
 * once there are enough of them. An empty hash means searching the list in order, so the hash must
 * be either empty or complete.
 */
#include "models/ordered_string_map.h"

namespace velmora {

// Goes through set, so a repeated key keeps its first place and takes the last value.
OrderedStringMap::OrderedStringMap(std::initializer_list<Entry> entries) {
    for (const auto& [k, v] : entries) {
        set(k, v);
    }
}

qsizetype OrderedStringMap::indexOf(const QString& key) const {
    if (!m_index.isEmpty()) {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? -1 : *it;
    }
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].first == key) {
            return i;
        }
    }
    return -1;
}

void OrderedStringMap::reindex() {
    m_index.clear();
    if (m_entries.size() < kIndexedFrom) {
        return;
    }
    m_index.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        m_index.insert(m_entries[i].first, i);
    }
}

void OrderedStringMap::set(const QString& key, const QString& value) {
    if (const qsizetype at = indexOf(key); at >= 0) {
        m_entries[at].second = value;
        return;
    }
    m_entries.append({key, value});
    // The 16th entry builds the index; later ones are simply added with their position.
    if (!m_index.isEmpty()) {
        m_index.insert(key, m_entries.size() - 1);
    } else if (m_entries.size() >= kIndexedFrom) {
        reindex();
    }
}

bool OrderedStringMap::remove(const QString& key) {
    const qsizetype at = indexOf(key);
    if (at < 0) {
        return false;
    }
    m_entries.removeAt(at);
    // Removal shifts the later positions down by one, so the index is rebuilt, or dropped when 15
    // entries remain.
    if (!m_index.isEmpty()) {
        reindex();
    }
    return true;
}

// A small map is compared against the view directly; only the hash look-up needs a QString made
// from it.
const QString* OrderedStringMap::find(QStringView key) const {
    if (!m_index.isEmpty()) {
        const auto it = m_index.constFind(key.toString());
        return it == m_index.constEnd() ? nullptr : &m_entries[*it].second;
    }
    for (const Entry& entry : m_entries) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

std::optional<QString> OrderedStringMap::value(const QString& key) const {
    const qsizetype at = indexOf(key);
    if (at < 0) {
        return std::nullopt;
    }
    return m_entries[at].second;
}

} // namespace velmora
