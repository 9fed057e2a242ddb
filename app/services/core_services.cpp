/*
 * Builds the storage stack from the bottom up: files and secrets are constructed before storage
 * receives their addresses.
 */
#include "services/core_services.h"

#include "utils/file_logger.h"

namespace velmora {

namespace {

SecureStorageService::ErrorLog secretFailureLog(const CoreServices::Dependencies& deps) {
    if (deps.logSecretFailure) {
        return deps.logSecretFailure;
    }
    // Only the pointer is captured, as deps is a constructor parameter and is gone by the time a
    // secret call fails.
    FileLogger* const logger = deps.logger;
    return [logger](const QString& message, const QString& failure) {
        if (logger != nullptr) {
            logger->error(message, failure);
        }
    };
}

} // namespace

CoreServices::CoreServices(Dependencies deps)
    : files(std::move(deps.dataDirectory)),
      secrets({deps.secureStore, secretFailureLog(deps), std::move(deps.tellUser)}),
      storage({&files, &secrets, deps.logger}) {}

CoreServices::~CoreServices() {
    files.finishPendingWork();
}

} // namespace velmora
