#pragma once
// Devices of one user against the local service, each with its own storage home, preferences
// and secure store, for the cloud sync work and the controllers of its dialogs.

#include "services/core_services.h"
#include "services/sync/cloud_sync_work.h"
#include "services/sync/sync_service.h"
#include "services/sync/sync_test_env.h"
#include "support/event_loop.h"
#include "support/storage_fixture.h"

#include <QFile>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace velmora::test {

inline ApiDocumentationProject fixtureProject(const QString& id, const QString& name) {
    QFile file(QStringLiteral(VELMORA_FIXTURES_DIR "/api_docs/project_full.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    return ApiDocumentationProject::fromJson(parseJson(std::string_view(text.constData(), text.size())))
        .copyWith([&](auto& f) {
            f.id = id;
            f.name = name;
        });
}

// One installation of the program.
struct CloudDevice {
    CloudDevice(QNetworkAccessManager& network, DevService& service, const QString& token) {
        core = std::make_unique<CoreServices>(
            CoreServices::Dependencies{.dataDirectory = home.path(),
                                       .secureStore = &secure,
                                       .logSecretFailure = [](const QString&, const QString&) {}});
        storage = &core->storage;
        storage->initWith(&prefs);
        api = makeSyncApi(network, service, {QString(), token});
        sync = std::make_unique<SyncService>(SyncService::Dependencies{api.get(), &prefs, &secure});
        work = std::make_unique<CloudSyncWork>(CloudSyncWork::Dependencies{sync.get(), api.get(), storage});
    }

    QList<ApiDocumentationProject> projects() { return runTask(storage->getApiDocumentationProjects()); }
    void saveProjects(QList<ApiDocumentationProject> list) {
        runTask(storage->saveApiDocumentationProjects(list));
    }
    std::optional<QString> key() { return runTask(sync->getKeyString()); }

    QTemporaryDir home;
    MemoryPreferences prefs;
    FakeSecureStore secure;
    // Its pending writes end before the home folder goes.
    std::unique_ptr<CoreServices> core;
    StorageService* storage = nullptr;
    std::unique_ptr<SyncApi> api;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<CloudSyncWork> work;
};

class CloudDevicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_service = new DevService();
        ASSERT_TRUE(s_service->start()) << s_service->output().toStdString();
    }
    static void TearDownTestSuite() {
        delete s_service;
        s_service = nullptr;
    }
    void SetUp() override {
        s_service->setSwitches({{"syncAnswer", nullptr}});
        m_token = mintSyncToken(*s_service, QStringLiteral("cloud-ui-%1").arg(++s_users));
    }
    void TearDown() override {
        settle();
        m_devices.clear();
    }
    // Whatever a test left running ends before the devices go: the requests in flight and the
    // work on other threads, then what their answers start (twice, for a flow's next step).
    void settle() {
        for (int step = 0; step < 2; ++step) {
            waitUntil([&] {
                const QList<QNetworkReply*> replies = m_network.findChildren<QNetworkReply*>();
                return QThreadPool::globalInstance()->activeThreadCount() == 0 &&
                       std::none_of(replies.begin(), replies.end(),
                                    [](QNetworkReply* r) { return r->isRunning(); });
            });
            processPendingEvents();
        }
    }
    // A fresh user and devices (for a table of cases in one test).
    void restart() {
        TearDown();
        SetUp();
    }
    CloudDevice& device() {
        m_devices.push_back(std::make_unique<CloudDevice>(m_network, *s_service, m_token));
        return *m_devices.back();
    }
    CloudDevice& deviceWithKey(const QString& key) {
        CloudDevice& d = device();
        runTask(d.sync->importKey(key));
        return d;
    }
    QString newKey() { return runTask(device().sync->createKey(std::vector<int>(1536, 7))); }

    std::optional<CloudProjectRef> cloudRecord(CloudDevice& d, const QString& id) {
        return runTask(d.api->getProject(id));
    }
    Json allBodies() { return s_service->get(QStringLiteral("/__test/sync-bodies")).json()["bodies"]; }
    size_t requestCount() { return allBodies().size(); }
    Json lastManifestPut() {
        const Json bodies = allBodies();
        for (auto it = bodies.rbegin(); it != bodies.rend(); ++it) {
            if ((*it).value("method", "") == "PUT" && (*it).value("path", "").ends_with("/manifest")) {
                return parseJson((*it).value("body", ""));
            }
        }
        return Json::object();
    }
    // The service answers the project's manifest with this status and body.
    void answerManifest(const QString& projectId, int status, const std::string& body) {
        s_service->setSwitches(
            {{"syncAnswer",
              {{"status", status},
               {"body", body},
               {"path", QString(QStringLiteral("/sync/projects/") + projectId + QStringLiteral("/manifest"))
                            .toStdString()}}}});
    }
    // The service answers the project's manifest with the given revision's envelope, as kept.
    void answerManifestWith(const QString& projectId, const CloudManifest& kept) {
        const Json stale = {{"project",
                             {{"projectId", projectId.toStdString()},
                              {"revision", kept.ref.revision},
                              {"envelope", kept.envelope.toStdString()}}}};
        answerManifest(projectId, 200, writeJson(stale));
    }
    // One copy under the first key, two under the second, and the manifest of the last cannot be
    // fetched (502), so nothing says which key it belongs to. Returns that copy's id.
    QString seedCopiesOfTwoKeysOneUnreachable(const QString& first, const QString& second) {
        const QString unreachable = QStringLiteral("1714550000000003_project");
        runTask(deviceWithKey(first).sync->upload(
            fixtureProject(QStringLiteral("1714550000000001_project"), QStringLiteral("Свой"))));
        CloudDevice& other = deviceWithKey(second);
        runTask(other.sync->upload(
            fixtureProject(QStringLiteral("1714550000000002_project"), QStringLiteral("Чужой"))));
        runTask(other.sync->upload(fixtureProject(unreachable, QStringLiteral("Недоступный"))));
        answerManifest(unreachable, 502, "");
        return unreachable;
    }

    static inline DevService* s_service = nullptr;
    static inline int s_users = 0;
    QNetworkAccessManager m_network;
    QString m_token;
    std::vector<std::unique_ptr<CloudDevice>> m_devices;
};

} // namespace velmora::test
