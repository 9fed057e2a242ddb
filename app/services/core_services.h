#pragma once
// The storage stack everything the program keeps goes through, wired one way for the start-up
// and for the tests: the data files in one folder, the secrets in the secure store, the storage
// over both.

#include "services/storage/json_file_store.h"
#include "services/storage/secure_storage_service.h"
#include "services/storage/storage_service.h"

namespace velmora {

class FileLogger;

struct CoreServices {
    struct Dependencies {
        // Holds the data files and "preferences.json".
        QString dataDirectory;
        // Null makes every secret call fail as an unavailable store would.
        plugins::SecureStore* secureStore = nullptr;
        FileLogger* logger = nullptr;
        // Where a failed secure-store call is noted: the logger's error list unless given.
        SecureStorageService::ErrorLog logSecretFailure = {};
        // How the user hears that a secret is kept for this run only.
        SecureStorageService::UserNotice tellUser = {};
    };

    explicit CoreServices(Dependencies deps);
    // Pending file writes end before the files go.
    ~CoreServices();
    CoreServices(const CoreServices&) = delete;
    CoreServices& operator=(const CoreServices&) = delete;

    JsonFileStore files;
    SecureStorageService secrets;
    StorageService storage;
};

} // namespace velmora
