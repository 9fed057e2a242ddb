/*
 * Opens the account and collaboration dialogs of the gallery by scene name, filled with fixed
 * sample data in place of a server. The dialogs that load something get a fake API whose
 * coroutines answer at once, and the collaborations manager also gets a controller with a live
 * stream that does nothing. The storage and the API are shared by the scenes and live until the
 * program ends, because the dialogs run detached and outlast the call that opened them. Each
 * controller belongs to the host it was made for.
 */
#include "gallery_account.h"
#include "gallery_samples.h"

#include "components/account/connection_status_modal.h"
#include "components/account/key_modal.h"
#include "components/account/sessions_modal.h"
#include "components/collaborations/collaboration_dialogs.h"
#include "components/collaborations/collaborations_manager.h"
#include "controllers/main_screen_controller.h"
#include "services/console/api_service.h"
#include "utils/app_config.h"
#include "widgets/app_confirm_dialog.h"
#include "widgets/overlay_host.h"

#include <QDateTime>
#include <QTimer>

namespace velmora::gallery {

namespace {

// Satisfies the controller's need for a stream without a network: connecting completes at once and
// no event ever comes from it.
class QuietStream : public LiveStream {
public:
    QCoro::Task<> connect() override { co_return; }
    void disconnect() override {}
    void reconnect() override {}
};

// Counts back from now in UTC, so the relative times in a dialog look the same whenever the
// gallery is run. At 12:00:00 UTC, isoAgo(3 * 3600) gives the same day with 09:00:00Z.
QString isoAgo(qint64 seconds) {
    return QDateTime::currentDateTimeUtc().addSecs(-seconds).toString(Qt::ISODate);
}

// Answers of a user with three devices and two collaborations.
class SampleApi : public ApiService {
public:
    explicit SampleApi(StorageService& storage) : ApiService({&storage, &m_config}) {}
    // The entries differ in what they leave out: the second has no current flag, and the third has
    // neither that flag nor an ip. Its date is fixed, so it shows as an old session, unlike the
    // two relative ones.
    QCoro::Task<Json> getSessions() override {
        co_return Json::array({
            {{"sessionId", "s1"},
             {"userAgent", "Velmora 2.0 (Windows NT 10.0; Win64)"},
             {"ip", "192.168.1.24"},
             {"lastActive", isoAgo(20).toStdString()},
             {"current", true}},
            {{"sessionId", "s2"},
             {"userAgent", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X)"},
             {"ip", "10.0.0.7"},
             {"lastActive", isoAgo(3 * 3600).toStdString()}},
            {{"sessionId", "s3"},
             {"userAgent", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_3)"},
             {"lastActive", "2025-03-05T09:07:00Z"}},
        });
    }
    // The last name is long on purpose, to show how a row copes with text that does not fit.
    QCoro::Task<QList<Collaboration>> getCollaborations() override {
        co_return QList<Collaboration>{
            Collaboration{7, QStringLiteral("Команда оплаты"), QStringLiteral("ck_8f2a61c9d04e7b35aa19"),
                          true, 3, QStringLiteral("Qm7Zp2Lx9")},
            Collaboration{9, QStringLiteral("QA Team"), QStringLiteral("ck_5c0e91b2"), false, 5,
                          std::nullopt},
            Collaboration{12, QStringLiteral("мобильное приложение — релиз 4.2 и очень длинное название"),
                          QStringLiteral("ck_a1b2c3d4e5f6a7b8c9d0"), false, 12, std::nullopt}};
    }
    // Ignores the id and gives the details of collaboration 7, so opening another row of the list
    // shows this one too.
    QCoro::Task<CollaborationDetails> getCollaboration(qint64) override {
        co_return CollaborationDetails{Collaboration{7, QStringLiteral("Команда оплаты"),
                                                     QStringLiteral("ck_8f2a61c9d04e7b35aa19"), true, 3,
                                                     QStringLiteral("Qm7Zp2Lx9")},
                                       {CollaborationMember{1, QStringLiteral("demo"), true},
                                        CollaborationMember{4, QStringLiteral("marina"), false},
                                        CollaborationMember{6, QStringLiteral("oleg.petrov"), false}}};
    }

private:
    AppConfig m_config;
};

// Built on first use and kept until exit, so pointers to it stay valid for detached dialogs.
SampleStorage& storage() {
    static SampleStorage s;
    return s;
}

SampleApi& api() {
    // Calling storage() here completes it first. Statics are destroyed in reverse order, so the
    // storage outlives the API that points to it.
    static SampleApi a(storage());
    return a;
}

// Makes a new controller on each call; the owner deletes it as its QObject parent. The API and the
// storage behind it are the shared ones.
MainScreenController* controller(QObject* owner) {
    MainScreenController::Dependencies deps;
    deps.api = &api();
    deps.storage = &storage();
    deps.createStream = [] { return std::make_unique<QuietStream>(); };
    // Static because the controller is given its address and goes on living after this function
    // returns. Controllers made later share the same value.
    static std::optional<MainSection> section;
    deps.rememberedSection = &section;
    return new MainScreenController(std::move(deps), owner);
}

CollaborationsManagerDependencies managerOf(OverlayHost* host) {
    return {controller(host), &api(), QStringLiteral("https://api.velmora.app")};
}

} // namespace

// Returns true once the scene is recognised and its dialog started, without waiting for it to
// close. False means the name is not one of these, which lets the caller go on to its own default.
bool openAccountScene(OverlayHost* host, const QString& scene) {
    QWidget* page = host->page();
    if (scene == QLatin1String("key")) {
        async::detach(openKeyModal(page, {QStringLiteral("ck_7a1f09c2e4b85d3360aa4f1e92b7c5d8"), {}, {}}));
    } else if (scene == QLatin1String("connection")) {
        ConnectionStatus status;
        status.reconnectAttempts = 2;
        status.totalReconnects = 7;
        status.latencyMs = 84;
        status.lastError = QStringLiteral("Ошибка соединения: сервер не ответил за 10 с");
        async::detach(openConnectionStatusModal(
            page, {status, AuthStatusInfo{true, 126, QStringLiteral("Авторизация подтверждена")}, {}}));
    } else if (scene == QLatin1String("sessions")) {
        // An empty logoutAll is enough for a dialog that is only looked at.
        async::detach(openSessionsModal(page, {.api = &api(), .logoutAll = {}}));
    } else if (scene == QLatin1String("collabs")) {
        async::detach(showCollaborationsManager(page, managerOf(host)));
    } else if (scene == QLatin1String("collab-details")) {
        async::detach(showCollaborationsManager(page, managerOf(host)));
        // Gives the detached manager time to appear in the host's tree, where it is then looked
        // up. If it is not there after 100 ms, the details are not opened.
        QTimer::singleShot(100, host, [host] {
            if (auto* manager = host->findChild<CollaborationsManager*>()) {
                async::detach(manager->controller()->openDetails(7));
            }
        });
    } else if (scene == QLatin1String("collab-create")) {
        async::detach(showCreateCollaborationDialog(page));
    } else if (scene == QLatin1String("collab-join")) {
        async::detach(showJoinCollaborationDialog(page));
    } else if (scene == QLatin1String("collab-confirm")) {
        // The answer is dropped, as there is no collaboration to leave.
        async::detach(
            showConfirmDialog(page, QStringLiteral("Выйти из коллаборации?"),
                              QStringLiteral("Вы больше не будете видеть события этой коллаборации."),
                              QStringLiteral("Выйти")));
    } else {
        return false;
    }
    return true;
}

} // namespace velmora::gallery
