#pragma once
// The main-screen controller over a scripted backend: a stream the test drives by hand, stored
// values and service answers set per test, and a count of the controller's changed() signals.

#include "controllers/main_screen_controller.h"

#include "support/event_loop.h"

#include <QCoreApplication>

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
            co_await async::sleep(std::chrono::milliseconds(1));
        }
    }
    void release() { open = true; }
};

class FakeStream : public LiveStream {
public:
    QCoro::Task<> connect(WebSocketService::CollaborationsChanged onCollaborationsChanged,
                          WebSocketService::ConnectionChange onConnectionChange,
                          WebSocketService::MessageHandler onMessage,
                          WebSocketService::StatusHandler onStatus) override {
        collaborationsChanged = std::move(onCollaborationsChanged);
        connectionChange = std::move(onConnectionChange);
        message = std::move(onMessage);
        status = std::move(onStatus);
        ++connects;
        co_return;
    }
    void disconnect() override { ++disconnects; }
    void reconnect() override { ++reconnects; }

    WebSocketService::CollaborationsChanged collaborationsChanged;
    WebSocketService::ConnectionChange connectionChange;
    WebSocketService::MessageHandler message;
    WebSocketService::StatusHandler status;
    int connects = 0;
    int disconnects = 0;
    int reconnects = 0;
};

// Every answer is a copy: co_return of a named member would move from it.
class FakeBackend : public MainScreenBackend {
public:
    std::unique_ptr<LiveStream> createStream() override {
        auto s = std::make_unique<FakeStream>();
        stream = s.get();
        return s;
    }

    QCoro::Task<std::optional<User>> getUser() override {
        co_await gate.pass();
        co_return std::optional<User>(user);
    }
    QCoro::Task<std::optional<QString>> getConsumerKey() override {
        co_return std::optional<QString>(consumerKey);
    }
    QCoro::Task<bool> getAutoCheckUpdates() override { co_return bool(autoCheckUpdates); }
    QCoro::Task<std::optional<QString>> getLastSection() override {
        ++lastSectionReads;
        co_return std::optional<QString>(lastSection);
    }
    void saveLastSection(const QString& name) override { savedSections << name; }
    QCoro::Task<AuthStatusInfo> getAuthStatusInfo() override {
        ++authChecks;
        if (failAuthStatus) {
            throw std::runtime_error("storage gone");
        }
        co_return AuthStatusInfo(authStatus);
    }
    QCoro::Task<bool> checkAuth() override {
        if (failCheckAuth) {
            throw std::runtime_error("no network");
        }
        co_return true;
    }

    QCoro::Task<QList<Collaboration>> getCollaborations() override {
        ++collaborationLoads;
        co_await loadGate.pass();
        if (collaborationsFailure) {
            std::rethrow_exception(collaborationsFailure);
        }
        co_return QList<Collaboration>(collaborations);
    }
    QCoro::Task<Collaboration> createCollaboration(QString name) override {
        calls << QStringLiteral("create ") + name;
        Collaboration c{nextId, name, QStringLiteral("ck_new"), true, 1, QStringLiteral("inv")};
        collaborations.append(c);
        co_return c;
    }
    QCoro::Task<Json> joinCollaboration(QString token) override {
        calls << QStringLiteral("join ") + token;
        if (callFailure) {
            std::rethrow_exception(callFailure);
        }
        co_return Json(joinAnswer);
    }
    QCoro::Task<> leaveCollaboration(qint64 id) override {
        calls << QStringLiteral("leave %1").arg(id);
        if (callFailure) {
            std::rethrow_exception(callFailure);
        }
        co_return;
    }
    QCoro::Task<> deleteCollaboration(qint64 id) override {
        calls << QStringLiteral("delete %1").arg(id);
        co_return;
    }
    QCoro::Task<> removeCollaborationMember(qint64 id, qint64 member) override {
        calls << QStringLiteral("remove %1 %2").arg(id).arg(member);
        co_return;
    }
    qint64 nowMs() override { return now; }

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
    qint64 now = 1000;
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
        MainScreenController::resetRememberedSectionForTests();
        remake();
    }
    void TearDown() override { MainScreenController::resetRememberedSectionForTests(); }

    void remake() {
        controller.reset();
        backend = std::make_shared<FakeBackend>();
        controller = std::make_unique<MainScreenController>(backend);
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

    std::shared_ptr<FakeBackend> backend;
    std::unique_ptr<MainScreenController> controller;
    int notifications = 0;
};

} // namespace velmora::test
