#pragma once
// The storage of the gallery's signed-in scenes: the user "demo" with a consumer key, no update
// checks and no remembered section, kept in memory.

#include "services/storage/json_file_store.h"
#include "services/storage/secure_storage_service.h"
#include "services/storage/storage_service.h"

namespace velmora::gallery {

class SampleStorage : public StorageService {
public:
    SampleStorage() : StorageService({&m_files, &m_secrets}) {}
    QCoro::Task<std::optional<User>> getUser() override { co_return User{QStringLiteral("demo"), {}, {}}; }
    QCoro::Task<std::optional<QString>> getConsumerKey() override { co_return QStringLiteral("ck_demo"); }
    QCoro::Task<bool> getAutoCheckUpdates() override { co_return false; }
    QCoro::Task<std::optional<QString>> getLastSection() override { co_return std::nullopt; }
    QCoro::Task<> saveLastSection(QString) override { co_return; }

private:
    JsonFileStore m_files{QString()};
    SecureStorageService m_secrets{{}};
};

} // namespace velmora::gallery
