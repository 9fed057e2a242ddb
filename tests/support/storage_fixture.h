#pragma once
// A storage set-up for tests: a fresh application-support folder, an in-memory secure store that
// can be told to fail in the ways a keyring fails, and preferences that count their writes.

#include "platform/stores/preferences.h"
#include "services/api_docs_projects_file.h"
#include "services/json_file_store.h"
#include "services/secure_storage_service.h"
#include "services/storage_service.h"
#include "support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace velmora::test {

class FakeSecureStore : public plugins::SecureStore {
public:
    enum class Mode {
        Works,
        RefusesWrites, // write throws
        LosesWrites,   // write "succeeds" but keeps nothing, so the read-back differs
        Unavailable,   // every call throws
    };
    Mode mode = Mode::Works;
    std::map<QString, QString> values;
    int writes = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (mode == Mode::Unavailable) {
            throw plugins::SecureStoreError("keyring locked");
        }
        const auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        ++writes;
        if (mode == Mode::Unavailable || mode == Mode::RefusesWrites) {
            throw plugins::SecureStoreError("keyring refuses writes");
        }
        if (mode == Mode::Works) {
            values[key] = value;
        }
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        if (mode == Mode::Unavailable) {
            throw plugins::SecureStoreError("keyring locked");
        }
        values.erase(key);
        co_return;
    }
};

// Counts the changes that reach the store.
class CountingPreferences : public MemoryPreferences {
public:
    int changes = 0;
    bool setString(const QString& key, const QString& value) override {
        ++changes;
        return MemoryPreferences::setString(key, value);
    }
    bool setBool(const QString& key, bool value) override {
        ++changes;
        return MemoryPreferences::setBool(key, value);
    }
    bool remove(const QString& key) override {
        ++changes;
        return MemoryPreferences::remove(key);
    }
};

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        StorageService::resetForTests();
        SecureStorageService::resetForTests();
        JsonFileStore::setBaseDirectory(base.path());
        StorageService::initWith(&prefs);
        resetSecureService();
    }
    // A fresh secure storage service over the fake store: nothing held in memory.
    void resetSecureService() {
        SecureStorageService::resetForTests();
        SecureStorageService::setStore(&secure);
        SecureStorageService::setErrorLog([this](const QString& message, const QString& failure) {
            errors << message + QStringLiteral(" | ") + failure;
        });
    }
    void TearDown() override {
        JsonFileStore::finishPendingWork();
        StorageService::resetForTests();
        SecureStorageService::resetForTests();
        JsonFileStore::setBaseDirectory(std::nullopt);
    }

    QString dataPath(const QString& name) const { return base.path() + QStringLiteral("/data/") + name; }
    QByteArray fileBytes(const QString& name) const {
        QFile f(dataPath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool fileExists(const QString& name) const { return QFile::exists(dataPath(name)); }
    void putFile(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(base.path() + QStringLiteral("/data"));
        QFile f(dataPath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A regular file where the data folder should be: no write can make the folder.
    void blockDataFolder() const {
        QFile f(base.path() + QStringLiteral("/data"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a folder");
    }
    void unblockDataFolder() const { ASSERT_TRUE(QFile::remove(base.path() + QStringLiteral("/data"))); }
    QStringList unreadableCopies() const {
        return QDir(base.path() + QStringLiteral("/data"))
            .entryList({QStringLiteral("*.unreadable-*")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir base;
    CountingPreferences prefs;
    FakeSecureStore secure;
    QStringList errors;
};

} // namespace velmora::test
