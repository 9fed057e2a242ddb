/*
 * Turns failures of the secret store into return values and log lines, so that callers need no
 * error handling of their own. Reads, writes and removals reach the store through storeOrThrow,
 * and they share m_heldInMemory. A write the store did not take puts its value there, a read looks
 * there before asking the store, and a confirmed write or a removal takes the value out again.
 */
#include "services/storage/secure_storage_service.h"

#include "platform/errors/user_text_error.h"

#include <exception>

namespace velmora {

SecureStorageService::SecureStorageService(Dependencies deps) : m_deps(std::move(deps)) {}

void SecureStorageService::logError(const QString& message, const QString& failure) const {
    if (m_deps.logError) {
        m_deps.logError(message, failure);
    }
}

// Called inside the callers' try blocks, so a null store takes the same catch path as a store that
// fails.
plugins::SecureStore& SecureStorageService::storeOrThrow() const {
    if (!m_deps.store) {
        throw plugins::SecureStoreError("no secure store");
    }
    return *m_deps.store;
}

QCoro::Task<SecureStorageService::ReadOutcome> SecureStorageService::readChecked(QString key) {
    // The held value goes first because the store may still have an older secret under this key
    // from before the failed write.
    if (const auto it = m_heldInMemory.find(key); it != m_heldInMemory.end()) {
        co_return ReadOutcome{it->second, false, true};
    }
    std::exception_ptr error;
    try {
        // Awaited apart: GCC 12 destroys a value awaited inside a braced initializer twice.
        std::optional<QString> value = co_await storeOrThrow().read(key);
        co_return ReadOutcome{std::move(value), false, false};
    } catch (...) {
        error = std::current_exception();
    }
    // One line per run is enough for reads: an unavailable store would repeat it for each key. The
    // outcome still says failed every time.
    if (!m_readFailureLogged) {
        m_readFailureLogged = true;
        logError(QStringLiteral("Не удалось прочитать защищённое хранилище секретов"), failureDetail(error));
    }
    co_return ReadOutcome{std::nullopt, true, false};
}

// Nothing here means either no secret or a failed store; readChecked tells the two apart.
QCoro::Task<std::optional<QString>> SecureStorageService::read(QString key) {
    const ReadOutcome outcome = co_await readChecked(std::move(key));
    co_return outcome.value;
}

QCoro::Task<bool> SecureStorageService::write(QString key, QString value) {
    QString failure;
    try {
        plugins::SecureStore& store = storeOrThrow();
        co_await store.write(key, value);
        // A write that returns without throwing is not yet proof. A secret that is missing on the
        // read back compares unequal too, and so counts as a failure.
        const std::optional<QString> back = co_await storeOrThrow().read(key);
        if (back == value) {
            // A value left over from an earlier failed write would otherwise hide the new one from
            // readChecked.
            m_heldInMemory.erase(key);
            co_return true;
        }
        failure = QStringLiteral("the stored value differs from the written one");
    } catch (...) {
        failure = failureDetail(std::current_exception());
    }
    m_heldInMemory[key] = value;
    logError(QStringLiteral("Не удалось сохранить секрет \"%1\" в защищённом хранилище; он сохранён только "
                            "до завершения программы")
                 .arg(key),
             failure);
    co_return false;
}

void SecureStorageService::tellUserOnce(const QString& text, const QString& reason) {
    // Only the text is compared: the same text with another reason is neither logged nor shown
    // again.
    if (m_told.contains(text)) {
        return;
    }
    m_told << text;
    logError(text, reason);
    if (m_deps.tellUser) {
        m_deps.tellUser(text);
    }
}

QCoro::Task<> SecureStorageService::remove(QString key) {
    // Dropped before the store is asked, so a failed deletion does not leave the value being
    // served from memory.
    m_heldInMemory.erase(key);
    try {
        co_await storeOrThrow().remove(key);
    } catch (...) {
        // A secret that cannot be deleted now is no worse off than before; the caller goes on.
        logError(QStringLiteral("Не удалось удалить секрет \"%1\" из защищённого хранилища").arg(key),
                 failureDetail(std::current_exception()));
    }
}

} // namespace velmora
