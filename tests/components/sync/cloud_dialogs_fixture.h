#pragma once
// The cloud dialogs against the local service: devices (each with its own storage home,
// preferences and secure store) signed in as one user, a window to show the dialogs in, and
// helpers to find and press the controls of the topmost dialog.

#include "../../services/sync/sync_test_env.h"

#include "services/core_services.h"
#include "services/sync/cloud_sync_work.h"
#include "services/sync/sync_service.h"
#include "support/event_loop.h"
#include "support/storage_fixture.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_label.h"
#include "widgets/overlay_host.h"
#include "widgets/toast_center.h"

#include <QFile>
#include <QNetworkReply>
#include <QPushButton>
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

class CloudDialogTest : public ::testing::Test {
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
        window = std::make_unique<OverlayWindow>();
    }
    void TearDown() override {
        if (!window) {
            return;
        }
        host().closeAllLayers();
        // Whatever a test left running ends before the devices go: the requests in flight and the
        // work on other threads, then what their answers start (twice, for a flow's next step).
        for (int step = 0; step < 2; ++step) {
            waitUntil([&] {
                const QList<QNetworkReply*> replies = m_network.findChildren<QNetworkReply*>();
                return QThreadPool::globalInstance()->activeThreadCount() == 0 &&
                       std::none_of(replies.begin(), replies.end(),
                                    [](QNetworkReply* r) { return r->isRunning(); });
            });
            processPendingEvents();
        }
        window.reset();
        m_devices.clear();
    }
    // A fresh user, window and devices (for a table of cases in one test).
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

    OverlayHost& host() { return window->host; }
    ModalLayer* top() { return host().topLayer(); }
    QString topName() { return top() ? top()->options().name : QString(); }
    bool waitForDialog(const QString& name) {
        return waitUntil([&] { return top() && !top()->isFinished() && topName() == name; });
    }
    template <typename T = QWidget> T* inTop(const QString& objectName) {
        return top() ? top()->findChild<T*>(objectName) : nullptr;
    }
    // Presses a button of the topmost dialog; false when it is not there or disabled.
    bool press(const QString& objectName) {
        QPushButton* b = inTop<QPushButton>(objectName);
        if (!b || !b->isEnabled() || !b->isVisible()) {
            return false;
        }
        b->click();
        return true;
    }
    QString labelText(const QString& objectName) {
        auto* label = inTop<QLabel>(objectName);
        return label ? label->text() : QString();
    }
    QString lastToast(ToastType* type = nullptr) {
        const auto& toasts = host().toasts().toasts();
        if (toasts.isEmpty()) {
            return {};
        }
        if (type) {
            *type = toasts.first().type;
        }
        return toasts.first().message;
    }
    bool waitForToast(const QString& text) {
        return waitUntil([&] {
            for (const ToastData& t : host().toasts().toasts()) {
                if (t.message == text) {
                    return true;
                }
            }
            return false;
        });
    }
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

    static inline DevService* s_service = nullptr;
    static inline int s_users = 0;
    QNetworkAccessManager m_network;
    QString m_token;
    std::unique_ptr<OverlayWindow> window;
    std::vector<std::unique_ptr<CloudDevice>> m_devices;
};

} // namespace velmora::test
