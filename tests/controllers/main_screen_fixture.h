#pragma once
// The main-screen controller over scripted services: a stream the test drives by hand, stored
// values and service answers set per test, and a count of the controller's changed() signals.

#include "controllers/main_screen_controller.h"

#include "platform/time/manual_clock.h"
#include "services/console/api_service.h"
#include "services/storage/json_file_store.h"
#include "services/storage/secure_storage_service.h"
#include "services/storage/storage_service.h"
#include "support/event_loop.h"
#include "support/latch.h"
#include "utils/app_config.h"
#include "utils/file_logger.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <memory>

namespace velmora::test {

// Holds fake calls back until the test opens it.
class Gate {
public:
    bool open = true;
    QCoro::Task<> pass() {
        while (!open) {
            if (!m_latch || m_latch->isOpen()) {
                m_latch = std::make_shared<Latch>(); // shut again since the last release
            }
            const auto latch = m_latch;
            co_await latch->wait();
        }
    }
    void release() {
        open = true;
        if (m_latch) {
            m_latch->open();
        }
    }

private:
    std::shared_ptr<Latch> m_latch;
};

class FakeStream : public LiveStream {
public:
    QCoro::Task<> connect() override {
        ++connects;
        co_return;
    }
    void disconnect() override { ++disconnects; }
    void reconnect() override { ++reconnects; }

    int connects = 0;
    int disconnects = 0;
    int reconnects = 0;
};

// The stored values and service answers of one test, and what the controller asked for.
struct FakeBackend {
    FakeStream* stream = nullptr;
    Gate gate;
    Gate loadGate;
    std::optional<User> user;
    std::optional<QString> consumerKey;
    bool autoCheckUpdates = true;
    std::optional<QString> lastSection;
    int lastSectionReads = 0;
    QStringList savedSections;
    AuthStatusInfo authStatus;
    bool failAuthStatus = false;
    bool failCheckAuth = false;
    int authChecks = 0;
    QList<Collaboration> collaborations;
    std::exception_ptr collaborationsFailure;
    int collaborationLoads = 0;
    std::exception_ptr callFailure;
    Json joinAnswer = Json::object();
    qint64 nextId = 50;
    QStringList calls;
    ManualClock clock{1000 * 1000};
};

// A storage service over nothing (the base keeps only the addresses of the two members below)
// whose calls the controller uses give the backend's values.
// Every answer is a copy: co_return of a named member would move from it.
class FakeStorage : public StorageService {
public:
    explicit FakeStorage(FakeBackend& backend) : StorageService({&m_files, &m_secrets}), m_backend(backend) {}

    QCoro::Task<std::optional<User>> getUser() override {
        co_await m_backend.gate.pass();
        co_return std::optional<User>(m_backend.user);
    }
    QCoro::Task<std::optional<QString>> getConsumerKey() override {
        co_return std::optional<QString>(m_backend.consumerKey);
    }
    QCoro::Task<bool> getAutoCheckUpdates() override { co_return bool(m_backend.autoCheckUpdates); }
    QCoro::Task<std::optional<QString>> getLastSection() override {
        ++m_backend.lastSectionReads;
        co_return std::optional<QString>(m_backend.lastSection);
    }
    QCoro::Task<> saveLastSection(QString name) override {
        m_backend.savedSections << name;
        co_return;
    }

private:
    JsonFileStore m_files{QString()};
    SecureStorageService m_secrets{{}};
    FakeBackend& m_backend;
};

// A service client whose calls the controller uses answer from the backend.
class FakeApi : public ApiService {
public:
    FakeApi(FakeBackend& backend, StorageService& storage)
        : ApiService({&storage, &m_config}), m_backend(backend) {}

    QCoro::Task<AuthStatusInfo> getAuthStatusInfo() override {
        ++m_backend.authChecks;
        if (m_backend.failAuthStatus) {
            throw std::runtime_error("storage gone");
        }
        co_return AuthStatusInfo(m_backend.authStatus);
    }
    QCoro::Task<bool> checkAuth() override {
        if (m_backend.failCheckAuth) {
            throw std::runtime_error("no network");
        }
        co_return true;
    }
    // The account dialogs of a screen over these fakes stay off the network.
    QCoro::Task<Json> getSessions() override { co_return Json::array(); }
    QCoro::Task<bool> terminateSession(QString) override { co_return false; }
    QCoro::Task<CollaborationDetails> getCollaboration(qint64 id) override {
        for (const Collaboration& c : m_backend.collaborations) {
            if (c.id == id) {
                co_return CollaborationDetails{c, {}};
            }
        }
        throw std::runtime_error("no such collaboration");
    }
    QCoro::Task<QList<Collaboration>> getCollaborations() override {
        ++m_backend.collaborationLoads;
        co_await m_backend.loadGate.pass();
        if (m_backend.collaborationsFailure) {
            std::rethrow_exception(m_backend.collaborationsFailure);
        }
        co_return QList<Collaboration>(m_backend.collaborations);
    }
    QCoro::Task<Collaboration> createCollaboration(QString name) override {
        m_backend.calls << QStringLiteral("create ") + name;
        Collaboration c{m_backend.nextId, name, QStringLiteral("ck_new"), true, 1, QStringLiteral("inv")};
        m_backend.collaborations.append(c);
        co_return c;
    }
    QCoro::Task<Json> joinCollaboration(QString token) override {
        m_backend.calls << QStringLiteral("join ") + token;
        if (m_backend.callFailure) {
            std::rethrow_exception(m_backend.callFailure);
        }
        co_return Json(m_backend.joinAnswer);
    }
    QCoro::Task<> leaveCollaboration(qint64 id) override {
        m_backend.calls << QStringLiteral("leave %1").arg(id);
        if (m_backend.callFailure) {
            std::rethrow_exception(m_backend.callFailure);
        }
        co_return;
    }
    QCoro::Task<> deleteCollaboration(qint64 id) override {
        m_backend.calls << QStringLiteral("delete %1").arg(id);
        co_return;
    }
    QCoro::Task<> removeCollaborationMember(qint64 id, qint64 member) override {
        m_backend.calls << QStringLiteral("remove %1 %2").arg(id).arg(member);
        co_return;
    }

private:
    AppConfig m_config;
    FakeBackend& m_backend;
};

// The fakes of one controller, kept together so that a test may keep them past the controller.
struct FakeServices : FakeBackend {
    FakeStorage storage{*this};
    FakeApi api{*this, storage};

    MainScreenController::Dependencies dependencies(std::optional<MainSection>* rememberedSection,
                                                    UpdateService* updates = nullptr) {
        MainScreenController::Dependencies d;
        d.api = &api;
        d.storage = &storage;
        d.createStream = [this] {
            auto s = std::make_unique<FakeStream>();
            stream = s.get();
            return s;
        };
        d.clock = &clock;
        d.updates = updates;
        d.rememberedSection = rememberedSection;
        return d;
    }
};

inline Collaboration collaboration(qint64 id, const QString& key,
                                   const QString& name = QStringLiteral("Team")) {
    return Collaboration{id, name, key, false, 2, std::nullopt};
}

inline MessagePtr message(const QString& content, std::optional<QString> key = {},
                          std::optional<QString> module = {}) {
    Message::Fields f;
    f.msg = Json(content.toStdString());
    f.key = std::move(key);
    f.module = std::move(module);
    return Message::create(std::move(f));
}

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.initIn(logDir.path());
        remake();
    }

    // A new controller over new fakes, as after a new login: the section of the run stays.
    void remake(UpdateService* updates = nullptr) {
        controller.reset();
        backend = std::make_shared<FakeServices>();
        MainScreenController::Dependencies deps = backend->dependencies(&rememberedSection, updates);
        deps.logger = &log;
        controller = std::make_unique<MainScreenController>(std::move(deps));
        QObject::connect(controller.get(), &MainScreenController::changed, controller.get(),
                         [this] { ++notifications; });
        settle();
        notifications = 0;
    }

    // Lets queued notifications arrive; returns how many did since the last call.
    int settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return std::exchange(notifications, 0);
    }

    template <typename Action> int notificationsOf(Action&& action) {
        settle();
        action();
        return settle();
    }

    void push(int count, std::optional<QString> key = {}, const QString& prefix = QStringLiteral("m")) {
        for (int i = 0; i < count; ++i) {
            controller->handleNewMessage(message(prefix + QString::number(i), key));
        }
    }

    static QStringList contents(const QList<MessagePtr>& list) {
        QStringList out;
        for (const auto& m : list) {
            out << m->displayContent();
        }
        return out;
    }

    QString logText() const {
        QFile f(log.logFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir logDir;
    FileLogger log;
    // The section the program keeps for the whole run.
    std::optional<MainSection> rememberedSection;
    std::shared_ptr<FakeServices> backend;
    std::unique_ptr<MainScreenController> controller;
    int notifications = 0;
};

} // namespace velmora::test
