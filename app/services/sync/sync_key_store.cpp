#include "services/sync/sync_key_store.h"

#include "platform/errors/user_text_error.h"

namespace velmora {

SyncKeyStore::SyncKeyStore(Preferences& preferences, plugins::SecureStore& secureStore, ErrorLog logError)
    : m_preferences(preferences), m_secure(secureStore), m_logError(std::move(logError)) {}

QCoro::Task<std::optional<QString>> SyncKeyStore::readSecure() {
    try {
        co_return co_await m_secure.read(kSecretName);
    } catch (...) {
        // An unreadable store holds no key for this run.
        if (m_logError) {
            m_logError(QStringLiteral("Не удалось прочитать ключ синхронизации"),
                       failureDetail(std::current_exception()));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SyncKeyStore::read() {
    if (m_heldForRun) {
        // A copy made here: GCC 12 moves a member named in co_return.
        const QString held = *m_heldForRun;
        co_return held;
    }
    const std::optional<QString> secure = co_await readSecure();
    if (secure) {
        removePlainCopy();
        co_return secure;
    }
    const std::optional<QString> plain = m_preferences.getString(kSecretName);
    // A plain copy of an earlier version moves into the secure store; it stays where it is
    // until the store has confirmed it, so it is never lost.
    if (plain) {
        const bool moved = !(co_await storeConfirmed(plain));
        if (moved) {
            removePlainCopy();
        }
    }
    co_return plain;
}

QCoro::Task<SyncKeyStore::Written> SyncKeyStore::write(QString value) {
    const std::optional<QString> failure = co_await storeConfirmed(value);
    // Never left in the clear, whatever the secure store did.
    removePlainCopy();
    if (!failure) {
        m_heldForRun.reset();
        co_return Written::Kept;
    }
    m_heldForRun = value;
    if (m_logError) {
        m_logError(QStringLiteral("Не удалось сохранить ключ синхронизации в защищённом хранилище; он "
                                  "сохранён только до завершения программы"),
                   *failure);
    }
    co_return Written::ForThisRun;
}

QCoro::Task<bool> SyncKeyStore::remove() {
    const bool heldOnly = m_heldForRun.has_value();
    m_heldForRun.reset();
    const std::optional<QString> failure = co_await storeConfirmed(std::nullopt);
    removePlainCopy();
    if (!failure) {
        co_return true;
    }
    // A key that lived in memory only is gone, unless the store still gives one of before.
    const std::optional<QString> left = co_await readSecure();
    co_return heldOnly && !left;
}

QCoro::Task<std::optional<QString>> SyncKeyStore::storeConfirmed(std::optional<QString> value) {
    try {
        if (value) {
            co_await m_secure.write(kSecretName, *value);
        } else {
            co_await m_secure.remove(kSecretName);
        }
        const std::optional<QString> readBack = co_await m_secure.read(kSecretName);
        if (readBack == value) {
            co_return std::nullopt;
        }
        co_return QStringLiteral("the stored value differs from the written one");
    } catch (...) {
        co_return failureDetail(std::current_exception()); // the caller logs it
    }
}

void SyncKeyStore::removePlainCopy() {
    if (m_preferences.contains(kSecretName)) {
        m_preferences.remove(kSecretName);
    }
}

} // namespace velmora
