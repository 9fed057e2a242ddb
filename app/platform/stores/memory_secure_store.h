#pragma once
// A secure store kept in memory: for tests, and the store of last resort for one run when the
// keyring cannot be used (nothing is ever written in the clear).

#include "platform/plugins/plugins.h"

#include <map>

namespace velmora {

class MemorySecureStore : public plugins::SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (m_failing) {
            throw plugins::SecureStoreError("secure store unavailable");
        }
        const auto it = m_values.find(key);
        co_return it == m_values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        if (m_failing) {
            throw plugins::SecureStoreError("secure store unavailable");
        }
        m_values[key] = value;
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        if (m_failing) {
            throw plugins::SecureStoreError("secure store unavailable");
        }
        m_values.erase(key);
        co_return;
    }
    // Tests: make every call fail as a locked or missing keyring would.
    void setFailing(bool failing) { m_failing = failing; }
    const std::map<QString, QString>& values() const { return m_values; }

private:
    std::map<QString, QString> m_values;
    bool m_failing = false;
};

} // namespace velmora
