/*
 * Keeps named secrets in a plugin store and falls back to process memory when that store does not
 * take a write. A read looks in memory first and then in the store; a write counts as kept only
 * after the value has been read back. One static State holds the store pointer, the fallback map
 * and the log settings. Until setStore has given a store, reads report failure and writes stay in
 * memory.
 */
#include "services/secure_storage_service.h"

#include "utils/error_handler.h"

#include "utils/file_logger.h"

#include <exception>
#include <map>

namespace velmora {

namespace {

struct State {
    plugins::SecureStore* store = nullptr;
    // Secrets whose last write the store did not take, for this run only.
    std::map<QString, QString> heldInMemory;
    SecureStorageService::ErrorLog log;
    bool readFailureLogged = false;
};

State& state() {
    static State s;
    return s;
}

void logError(const QString& message, const QString& failure) {
    if (state().log) {
        state().log(message, failure);
    } else {
        logger().error(message, failure);
    }
}

plugins::SecureStore& storeOrThrow() {
    if (!state().store) {
        throw plugins::SecureStoreError("no secure store");
    }
    return *state().store;
}

} // namespace

void SecureStorageService::setStore(plugins::SecureStore* store) {
    state().store = store;
}

void SecureStorageService::setErrorLog(ErrorLog log) {
    state().log = std::move(log);
}

void SecureStorageService::resetForTests() {
    state() = State();
}

QCoro::Task<SecureStorageService::ReadOutcome> SecureStorageService::readChecked(QString key) {
    // A held value comes from a write the store did not confirm, so it is newer than whatever the
    // store may return and has to win.
    if (const auto it = state().heldInMemory.find(key); it != state().heldInMemory.end()) {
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
    // Only the first failed read of a run is logged; a later successful read does not clear the
    // flag.
    if (!state().readFailureLogged) {
        state().readFailureLogged = true;
        logError(QStringLiteral("Не удалось прочитать защищённое хранилище секретов"),
                 ErrorHandler::describe(error));
    }
    co_return ReadOutcome{std::nullopt, true, false};
}

// Folds "no such secret" and "the store failed" into one empty result; callers that must tell them
// apart use readChecked.
QCoro::Task<std::optional<QString>> SecureStorageService::read(QString key) {
    const ReadOutcome outcome = co_await readChecked(std::move(key));
    co_return outcome.value;
}

QCoro::Task<bool> SecureStorageService::write(QString key, QString value) {
    QString failure;
    try {
        plugins::SecureStore& store = storeOrThrow();
        co_await store.write(key, value);
        const std::optional<QString> back = co_await storeOrThrow().read(key);
        if (back == value) {
            // Without this, an older held value would go on hiding the newly stored one in
            // readChecked.
            state().heldInMemory.erase(key);
            co_return true;
        }
        failure = QStringLiteral("the stored value differs from the written one");
    } catch (...) {
        failure = ErrorHandler::describe(std::current_exception());
    }
    // Reached after an exception as well as after a mismatch on reading back.
    state().heldInMemory[key] = value;
    logError(QStringLiteral("Не удалось сохранить секрет \"%1\" в защищённом хранилище; он сохранён только "
                            "до завершения программы")
                 .arg(key),
             failure);
    co_return false;
}

QCoro::Task<> SecureStorageService::remove(QString key) {
    // Done outside the try, so the held copy is dropped even when the store throws.
    state().heldInMemory.erase(key);
    try {
        co_await storeOrThrow().remove(key);
    } catch (...) {
        // A secret that cannot be deleted now is no worse off than before; the caller goes on.
    }
}

} // namespace velmora
