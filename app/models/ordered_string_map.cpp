#include "models/ordered_string_map.h"

namespace velmora {

OrderedStringMap::OrderedStringMap(std::initializer_list<Entry> entries) {
    for (const auto& [k, v] : entries) {
        set(k, v);
    }
}

void OrderedStringMap::set(const QString& key, const QString& value) {
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd()) {
        m_entries[*it].second = value;
        return;
    }
    m_index.insert(key, m_entries.size());
    m_entries.append({key, value});
}

bool OrderedStringMap::remove(const QString& key) {
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd()) {
        return false;
    }
    m_entries.removeAt(*it);
    m_index.clear();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        m_index.insert(m_entries[i].first, i);
    }
    return true;
}

std::optional<QString> OrderedStringMap::value(const QString& key) const {
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd()) {
        return std::nullopt;
    }
    return m_entries[*it].second;
}

} // namespace velmora
