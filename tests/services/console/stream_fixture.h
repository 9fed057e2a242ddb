#pragma once
// A WebSocketService wired to a local dev service, recording everything it reports.

#include "services/console/web_socket_service.h"

#include "support/dev_service.h"
#include "support/event_loop.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace velmora::test {

class StreamFixture : public ::testing::Test {
protected:
    struct Opened {
        qint64 atMs;
    };

    void startService(QStringList args = {}) {
        service = std::make_unique<DevService>(std::move(args));
        ASSERT_TRUE(service->start()) << service->output().toStdString();
        token = issueToken();
        clock.start();
    }

    QString issueToken(const char* login = "ann", const char* key = "CK-1") {
        return QString::fromStdString(
            service->post(QStringLiteral("/__test/token"), {{"login", login}, {"consumerKey", key}})
                .json()
                .value("token", ""));
    }

    WebSocketService::Dependencies dependencies() {
        WebSocketService::Dependencies d;
        d.readToken = [this]() -> QCoro::Task<std::optional<QString>> {
            tokenReads.push_back(clock.elapsed());
            co_return token.isNull() ? std::nullopt : std::optional<QString>(token);
        };
        d.saveConsumerKey = [this](const QString& key) { savedKeys.push_back(key); };
        d.streamUrl = [this] { return url.isEmpty() ? service->wsUrl() : url; };
        d.clock = streamClock;
        d.reconnectDelay = [this](int attempt) {
            const auto delay = WebSocketService::defaultReconnectDelay(attempt);
            return attempt >= fullDelayFromAttempt ? delay : delay / delayDivisor;
        };
        return d;
    }

    void makeStream() {
        stream = std::make_unique<WebSocketService>(dependencies());
        WebSocketService* s = stream.get();
        QObject::connect(s, &LiveStream::collaborationsChanged, s, [this] { ++collaborationNotices; });
        QObject::connect(s, &LiveStream::consumerConfirmed, s, [this](const QString& key) {
            confirmedKeys.push_back(key);
            changesBeforeConfirm = changes.size();
        });
        QObject::connect(s, &LiveStream::connectionChanged, s, [this](bool up) { changes.push_back(up); });
        QObject::connect(s, &LiveStream::messageReceived, s,
                         [this](const MessagePtr& m) { messages.push_back(m); });
        QObject::connect(s, &LiveStream::statusChanged, s, [this](const ConnectionStatus& status) {
            statuses.push_back(status);
            statusTimes.push_back(clock.elapsed());
        });
    }

    void connectStream() { runTask(stream->connect()); }

    bool established(std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        return waitUntil([&] { return !changes.empty() && changes.back(); }, deadline);
    }

    Json streamState() { return service->get(QStringLiteral("/__test/stream")).json(); }
    size_t openSockets() { return streamState()["open"].size(); }

    void push(const Json& payload, const char* key = "CK-1") {
        service->post(QStringLiteral("/__test/push"), {{"key", key}, {"payload", payload}});
    }
    void emitEvent(const char* event, const Json& payload) {
        service->post(QStringLiteral("/__test/emit"), {{"event", event}, {"payload", payload}});
    }

    // True once the stream can start nothing more by itself: no reconnect is due and no socket
    // is left whose events could start one; what was already posted has been delivered.
    bool idleWithoutSocket() {
        processPendingEvents();
        return !stream->hasPendingReconnect() && !stream->hasSocket();
    }
    // The sockets the service still counts open, once it has seen every close it was sent.
    bool serviceCountsOpen(size_t expected) {
        return waitUntil([&] { return openSockets() == expected; });
    }

    std::unique_ptr<DevService> service;
    std::unique_ptr<WebSocketService> stream;
    QString token;
    QString url;
    // What the stream reads the time from.
    const Clock* streamClock = &Clock::system();
    int delayDivisor = 1;
    int fullDelayFromAttempt = std::numeric_limits<int>::max(); // attempts from it wait the whole delay
    QElapsedTimer clock;
    std::vector<qint64> tokenReads;
    std::vector<QString> savedKeys;
    std::vector<bool> changes;
    // The keys the stream handed on, and how many connection changes came before the last.
    std::vector<QString> confirmedKeys;
    size_t changesBeforeConfirm = 0;
    std::vector<MessagePtr> messages;
    std::vector<ConnectionStatus> statuses;
    std::vector<qint64> statusTimes;
    int collaborationNotices = 0;
};

} // namespace velmora::test
