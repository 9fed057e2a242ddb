#pragma once
// Secrets in the secure store of the current user. A secret the store cannot take is held in this
// process's memory for the rest of the run (and the failure logged), never written anywhere in
// the clear; reads then give that value.

#include "platform/plugins/plugins.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace velmora {

class SecureStorageService {
public:
    // Where the failures are reported: message, then the store's error text. Never a secret.
    using ErrorLog = std::function<void(const QString& message, const QString& failure)>;

    // Shows a notice to the user (a warning in the window).
    using UserNotice = std::function<void(const QString& text)>;

    struct Dependencies {
        // The store the program registered; null makes every call fail as an unavailable store would.
        plugins::SecureStore* store = nullptr;
        ErrorLog logError;
        UserNotice tellUser = {};
    };

    explicit SecureStorageService(Dependencies deps);

    // The secret, or nothing when there is none or the store fails.
    QCoro::Task<std::optional<QString>> read(QString key);
    // True only when the store holds exactly this text afterwards (read back and compared).
    QCoro::Task<bool> write(QString key, QString value);
    // Failures are ignored.
    QCoro::Task<> remove(QString key);

    // A read that tells a missing secret from a store that could not answer.
    struct ReadOutcome {
        std::optional<QString> value;
        bool failed = false;
        bool heldInMemory = false; // the value lives only in this run: the store did not take it
    };
    QCoro::Task<ReadOutcome> readChecked(QString key);

    // Tells the user the text once per run (a second call with the same text does nothing) and
    // writes it to the log with the reason.
    void tellUserOnce(const QString& text, const QString& reason);

private:
    plugins::SecureStore& storeOrThrow() const;
    void logError(const QString& message, const QString& failure) const;

    Dependencies m_deps;
    // Secrets whose last write the store did not take, for this run only.
    std::map<QString, QString> m_heldInMemory;
    bool m_readFailureLogged = false;
    QStringList m_told;
};

} // namespace velmora
