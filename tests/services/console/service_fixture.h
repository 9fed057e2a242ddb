#pragma once
// A local log service for a whole test program, the configuration pointing at it, and empty
// storage (preferences in memory, a fake secure store) before every test.

#include "services/console/api_exceptions.h"
#include "services/console/api_service.h"
#include "services/http/http_client.h"
#include "support/dev_service.h"
#include "support/event_loop.h"
#include "support/storage_fixture.h"
#include "utils/app_config.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <typeinfo>

namespace velmora::test {

// What a call ended with: the answer, or the kind and text of its failure.
struct Outcome {
    enum Kind { Ok, Api, Auth, Format, Other } kind = Ok;
    QString text;
    Json answer;
};

inline const char* kindName(Outcome::Kind kind) {
    static const char* names[] = {"Ok", "ApiException", "AuthException", "ResponseFormatError", "other"};
    return names[kind];
}

template <typename T> Outcome outcomeOf(QCoro::Task<T> task) {
    Outcome out;
    try {
        if constexpr (std::is_void_v<T>) {
            runTask(std::move(task));
        } else if constexpr (std::is_same_v<T, Json>) {
            out.answer = runTask(std::move(task));
        } else {
            runTask(std::move(task));
        }
    } catch (const ApiException& e) {
        out = {Outcome::Api, e.text(), {}};
    } catch (const AuthException& e) {
        out = {Outcome::Auth, e.text(), {}};
    } catch (const ResponseFormatError& e) {
        out = {Outcome::Format, e.text(), {}};
    } catch (const std::exception& e) {
        out = {Outcome::Other, QString::fromStdString(e.what()), {}};
    }
    return out;
}

// A fresh configuration read from a .env file that points at the given service.
inline void pointConfigAt(AppConfig& config, const QString& baseUrl, const QString& wsUrl = {}) {
    QTemporaryDir dir;
    QFile env(dir.filePath(QStringLiteral(".env")));
    ASSERT_TRUE(env.open(QIODevice::WriteOnly | QIODevice::Truncate));
    env.write("API_BASE_URL=" + baseUrl.toUtf8() + "\n");
    if (!wsUrl.isEmpty()) {
        env.write("WS_URL=" + wsUrl.toUtf8() + "\n");
    }
    env.close();
    config = AppConfig();
    config.initFrom(dir.path());
}

class ServiceTest : public StorageTest {
protected:
    QNetworkAccessManager network;
    HttpClient http{network};

    static void TearDownTestSuite() { service.stop(); }

    void SetUp() override {
        StorageTest::SetUp();
        ASSERT_TRUE(service.ready());
        pointConfigAt(config, service->baseUrl(), service->wsUrl());
    }
    void TearDown() override {
        // A call still under way (a refresh that a pushed event started as the test ended) is let
        // finish while its client is there: a reply torn down unfinished leaves its task suspended
        // for good.
        EXPECT_TRUE(waitUntil([this] {
            const QList<QNetworkReply*> replies = network.findChildren<QNetworkReply*>();
            return std::all_of(replies.cbegin(), replies.cend(),
                               [](const QNetworkReply* r) { return r->isFinished(); });
        })) << "a call still under way";
        api.reset();
        StorageTest::TearDown();
    }
    // The client goes with the storage it reads the session from.
    void restart() override {
        StorageTest::restart();
        api = std::make_unique<ApiService>(ApiService::Dependencies{storage, &config, &http});
    }

    // A fixed answer for one path.
    static void answerWith(const QString& path, int status, const Json& fields) {
        Json answer = fields;
        answer["path"] = path.toStdString();
        answer["status"] = status;
        ASSERT_TRUE(service->setSwitches({{"answers", Json::array({answer})}}));
    }

    // The requests the service received for a path, oldest first.
    static std::vector<Json> received(const std::string& path) {
        std::vector<Json> out;
        for (const Json& r : service->requests()) {
            if (r.value("path", "") == path) {
                out.push_back(r);
            }
        }
        return out;
    }

    // A login unique to the test, so tests never share an account.
    static QString uniqueLogin() {
        static int n = 0;
        return QStringLiteral("user%1_%2").arg(++n).arg(QCoreApplication::applicationPid());
    }

    static inline SharedDevService service;
    AppConfig config;
    std::unique_ptr<ApiService> api;
};

} // namespace velmora::test
