#pragma once
// The secret "sync.key.v1" in the secure store. Reads never fail (a failed read gives nothing)
// and move a plain copy left in the preferences by earlier versions into the secure store.
// Writing a key never fails: a key the store did not keep (no keyring, a locked one) is held in
// memory for the rest of the run, as the login token is, never in the clear, and the failure is
// logged; the caller learns that it will not outlive the program.

#include "platform/plugins/plugins.h"
#include "platform/stores/preferences.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

class SyncKeyStore {
public:
    static inline const QString kSecretName = QStringLiteral("sync.key.v1");

    // message, then the store's failure; never the key.
    using ErrorLog = std::function<void(const QString& message, const QString& failure)>;

    SyncKeyStore(Preferences& preferences, plugins::SecureStore& secureStore, ErrorLog logError = {});

    QCoro::Task<std::optional<QString>> read();

    enum class Written {
        Kept,       // the secure store gave it back
        ForThisRun, // held in memory until the program ends
    };
    QCoro::Task<Written> write(QString value);
    // Deletes the secret; true when the store confirms it is gone, or when the key lived in memory
    // only and the store gives none.
    QCoro::Task<bool> remove();

    // The key read now lives in this run's memory only.
    bool heldForThisRun() const { return m_heldForRun.has_value(); }

private:
    QCoro::Task<std::optional<QString>> readSecure();
    // Stores the text, or deletes the secret for nothing; what failed, or nothing when a
    // read-back confirms it.
    QCoro::Task<std::optional<QString>> storeConfirmed(std::optional<QString> value);
    void removePlainCopy();

    Preferences& m_preferences;
    plugins::SecureStore& m_secure;
    ErrorLog m_logError;
    std::optional<QString> m_heldForRun;
};

} // namespace velmora
