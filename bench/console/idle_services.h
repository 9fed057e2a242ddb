#pragma once
// What a console controller needs to exist in a benchmark: services it is given but never calls,
// and a stream that never connects.

#include "controllers/main_screen_controller.h"
#include "services/console/api_service.h"
#include "services/console/live_stream.h"
#include "services/storage/json_file_store.h"
#include "services/storage/secure_storage_service.h"
#include "services/storage/storage_service.h"
#include "utils/app_config.h"

#include <memory>

namespace velmora::bench {

class NoStream : public LiveStream {
public:
    QCoro::Task<> connect() override { co_return; }
    void disconnect() override {}
    void reconnect() override {}
};

struct Services {
    JsonFileStore files{QString()};
    SecureStorageService secrets{{}};
    StorageService storage{{&files, &secrets}};
    AppConfig config;
    ApiService api{{&storage, &config}};

    MainScreenController::Dependencies deps() {
        MainScreenController::Dependencies d;
        d.api = &api;
        d.storage = &storage;
        d.createStream = [] { return std::make_unique<NoStream>(); };
        return d;
    }
};

} // namespace velmora::bench
