#pragma once
// A storage set-up for tests: a fresh application-support folder, an in-memory secure store that
// can be told to fail in the ways a keyring fails, and preferences that count their writes.

#include "platform/stores/preferences.h"
#include "services/core_services.h"
#include "support/event_loop.h"
#include "support/latch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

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
    const Latch* readsWaitFor = nullptr; // a read answers once this is open

    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (readsWaitFor) {
            co_await readsWaitFor->wait();
        }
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

// The program's storage stack as the start-up builds it (CoreServices), over a fresh folder.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        restart();
    }
    // A new run of the program: the same files, keyring and preferences; no caches, nothing held
    // in memory.
    virtual void restart() {
        core.reset(); // its pending writes end first
        core = std::make_unique<CoreServices>(
            CoreServices::Dependencies{.dataDirectory = base.path(),
                                       .secureStore = secureStore ? secureStore : &secure,
                                       .logger = storageLogger,
                                       .logSecretFailure =
                                           [this](const QString& message, const QString& failure) {
                                               errors << message + QStringLiteral(" | ") + failure;
                                           },
                                       .tellUser = secretNotice});
        files = &core->files;
        secrets = &core->secrets;
        storage = &core->storage;
        storage->initWith(&prefs);
    }
    void TearDown() override {
        storage = nullptr;
        secrets = nullptr;
        files = nullptr;
        core.reset();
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
    // From the next restart() on: another store instead of the fake one, the storage's log, and
    // how the user hears that a secret is kept for this run only.
    plugins::SecureStore* secureStore = nullptr;
    FileLogger* storageLogger = nullptr;
    SecureStorageService::UserNotice secretNotice;
    QStringList errors;
    std::unique_ptr<CoreServices> core;
    JsonFileStore* files = nullptr;
    SecureStorageService* secrets = nullptr;
    StorageService* storage = nullptr;
};

} // namespace velmora::test
