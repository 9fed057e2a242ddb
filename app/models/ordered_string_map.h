#pragma once
// Texts under names in the order they were stored; storing a name again replaces its value in
// place (the order is part of the JSON the records write and of the headers an answer sends).

#include <QHash>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

namespace velmora {

class OrderedStringMap {
public:
    using Entry = std::pair<QString, QString>;

    OrderedStringMap() = default;
    OrderedStringMap(std::initializer_list<Entry> entries);

    void set(const QString& key, const QString& value);
    bool remove(const QString& key);
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    std::optional<QString> value(const QString& key) const;
    // The value under key, or nullptr; valid until the map changes.
    const QString* find(QStringView key) const;

    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    const QList<Entry>& entries() const { return m_entries; }
    QList<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    QList<Entry>::const_iterator end() const { return m_entries.cend(); }

    bool operator==(const OrderedStringMap& other) const { return m_entries == other.m_entries; }

private:
    // Most maps hold a few entries (a request's headers, a route's parameters): those are searched
    // in order, and only a larger one keeps an index.
    static constexpr qsizetype kIndexedFrom = 16;
    qsizetype indexOf(const QString& key) const;
    void reindex();

    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index; // empty below kIndexedFrom entries
};

} // namespace velmora
