#include "services/sync/sync_key_store.h"

namespace velmora {

SyncKeyStore::SyncKeyStore(Preferences& preferences, plugins::SecureStore& secureStore)
    : m_preferences(preferences), m_secure(secureStore) {}

QCoro::Task<std::optional<QString>> SyncKeyStore::readSecure() {
    try {
        co_return co_await m_secure.read(kSecretName);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> SyncKeyStore::read() {
    const std::optional<QString> secure = co_await readSecure();
    if (secure) {
        removePlainCopy();
        co_return secure;
    }
    const std::optional<QString> plain = m_preferences.getString(kSecretName);
    // A plain copy of an earlier version moves into the secure store; it stays where it is
    // until the store has confirmed it, so it is never lost.
    if (plain) {
        const bool moved = co_await storeConfirmed(plain);
        if (moved) {
            removePlainCopy();
        }
    }
    co_return plain;
}

QCoro::Task<bool> SyncKeyStore::write(std::optional<QString> value) {
    const bool confirmed = co_await storeConfirmed(value);
    // Never left in the clear, whatever the secure store did.
    removePlainCopy();
    co_return confirmed;
}

QCoro::Task<bool> SyncKeyStore::storeConfirmed(std::optional<QString> value) {
    try {
        if (value) {
            co_await m_secure.write(kSecretName, *value);
        } else {
            co_await m_secure.remove(kSecretName);
        }
        const std::optional<QString> readBack = co_await m_secure.read(kSecretName);
        co_return readBack == value;
    } catch (const std::exception&) {
        co_return false;
    }
}

void SyncKeyStore::removePlainCopy() {
    if (m_preferences.contains(kSecretName)) {
        m_preferences.remove(kSecretName);
    }
}

} // namespace velmora
