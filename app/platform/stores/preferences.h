#pragma once
// The preferences store: strings and booleans under keys, one process-wide object shared by the
// storage service and the sync service. Reads come from memory; every change is written through.

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <variant>

namespace velmora {

class Preferences {
public:
    virtual ~Preferences() = default;
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;
    virtual QStringList keys() const = 0;
    // False when the change could not be made durable (the value is still held for this run).
    virtual bool setString(const QString& key, const QString& value) = 0;
    virtual bool setBool(const QString& key, bool value) = 0;
    virtual bool remove(const QString& key) = 0;
};

// Kept in memory only: for tests and for a run whose preferences file cannot be used.
class MemoryPreferences : public Preferences {
public:
    std::optional<QString> getString(const QString& key) const override {
        const auto it = m_values.find(key);
        if (it == m_values.end() || !std::holds_alternative<QString>(it->second)) {
            return std::nullopt;
        }
        return std::get<QString>(it->second);
    }
    std::optional<bool> getBool(const QString& key) const override {
        const auto it = m_values.find(key);
        if (it == m_values.end() || !std::holds_alternative<bool>(it->second)) {
            return std::nullopt;
        }
        return std::get<bool>(it->second);
    }
    bool contains(const QString& key) const override { return m_values.count(key) > 0; }
    QStringList keys() const override {
        QStringList out;
        for (const auto& [k, v] : m_values) {
            out << k;
        }
        return out;
    }
    bool setString(const QString& key, const QString& value) override {
        m_values[key] = value;
        return true;
    }
    bool setBool(const QString& key, bool value) override {
        m_values[key] = value;
        return true;
    }
    bool remove(const QString& key) override {
        m_values.erase(key);
        return true;
    }

private:
    std::map<QString, std::variant<QString, bool>> m_values;
};

} // namespace velmora
