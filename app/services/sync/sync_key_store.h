#pragma once
// The secret "sync.key.v1" in the secure store. Reads never fail (a failed read gives nothing)
// and move a plain copy left in the preferences by earlier versions into the secure store.
// Writes report whether the store really holds the new value, so a key the store did not keep is
// never reported as saved.

#include "platform/plugins/plugins.h"
#include "platform/stores/preferences.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace velmora {

class SyncKeyStore {
public:
    static inline const QString kSecretName = QStringLiteral("sync.key.v1");

    SyncKeyStore(Preferences& preferences, plugins::SecureStore& secureStore);

    QCoro::Task<std::optional<QString>> read();
    // Stores the text, or deletes the secret for nothing; true when a read-back confirms it.
    QCoro::Task<bool> write(std::optional<QString> value);

private:
    QCoro::Task<std::optional<QString>> readSecure();
    QCoro::Task<bool> storeConfirmed(std::optional<QString> value);
    void removePlainCopy();

    Preferences& m_preferences;
    plugins::SecureStore& m_secure;
};

} // namespace velmora
