// The account dialogs against the local service: the key and connection status dialogs with the
// values they were opened with, the sessions dialog ending sessions (confirmed, refused, failing,
// closed while the call runs), and logging out here and everywhere from the main screen.
#include "services/console/service_fixture.h"

#include "components/account/connection_status_modal.h"
#include "components/account/key_modal.h"
#include "components/account/session_row.h"
#include "components/account/sessions_modal.h"
#include "controllers/main_screen_fixture.h"
#include "screens/main_screen.h"
#include "support/finished_replies.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_clipboard.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_navigator.h"
#include "widgets/modal_guard_service.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh service fixture and an overlay window whose host holds the page, the
// dialogs and the toasts. The fields otherToken and otherSession stay empty until signInTwice
// fills them; they describe the session that is not the one api uses.
class AccountDialogsTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // The tests press keys and set focus, which depends on an active window. If activation
        // fails, the assertion ends SetUp and the test body does not run.
        window.host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host));
    }
    void TearDown() override {
        // Dialogs hold the fixture's api pointer, so they are closed while the base fixture still
        // stands. The event pass then runs what the closing has queued before the service side is
        // taken down.
        window.host.closeAllLayers();
        QCoreApplication::processEvents();
        ServiceTest::TearDown();
    }

    // A user signed in twice: once elsewhere (the registration's session) and once here.
    QString signInTwice() {
        const QString login = uniqueLogin();
        const Json registered =
            service
                ->post(QStringLiteral("/registration"), {{"login", login.toStdString()}, {"pass", "secret"}})
                .json();
        // A missing field becomes an empty string, so a failed registration shows up later, in the
        // checks that use the token or the id.
        otherToken = QString::fromStdString(registered.value("token", ""));
        otherSession = QString::fromStdString(registered.value("sessionId", ""));
        // This second sign-in goes through api, which makes it the current session. The check is
        // EXPECT because gtest's ASSERT macros need a function that returns void, and this one
        // returns the login.
        EXPECT_EQ(runTask(api->auth(login, QStringLiteral("secret"))).value("status", ""), "ok");
        return login;
    }
    // Looks for a visible child of type T until the wait runs out. The result of the wait is
    // dropped, so the pointer may be null, or name a widget that is still hidden; callers assert
    // on it before use.
    template <typename T> T* waitFor() {
        T* found = nullptr;
        waitUntil([&] { return (found = window.host.findChild<T*>()) != nullptr && found->isVisible(); });
        return found;
    }
    QStringList toasts() {
        QStringList out;
        for (const ToastData& t : window.host.toasts().toasts()) {
            out << t.message;
        }
        return out;
    }
    // Tests compare this count before and after an action, so that the load made when the dialog
    // opened does not matter.
    int sessionLoads() { return int(received("/sessions").size()); }

    OverlayWindow window;
    QString otherToken;
    QString otherSession;
};

// Runs the key dialog through a working clipboard, a failing one and a missing key. Each pass
// copies twice, opens the sessions and then logs out, which closes the dialog, so the next case
// starts without an open layer.
TEST_F(AccountDialogsTest, TheKeyDialogCopiesItsKeyAndHandsOverToSessionsAndLogout) {
    struct Case {
        std::optional<QString> key;
        bool clipboardWorks;
        QString shown;
        QString toast;
    };
    // Without a key the dialog shows a notice in its place, and pressing copy must neither write
    // to the clipboard nor raise a toast. That is why the third case expects an empty toast
    // although its clipboard would work.
    const std::vector<Case> cases = {
        {QStringLiteral("ck_0123456789"), true, QStringLiteral("ck_0123456789"),
         QStringLiteral("Ключ скопирован")},
        {QStringLiteral("ck_0123456789"), false, QStringLiteral("ck_0123456789"),
         QStringLiteral("Ошибка копирования")},
        {std::nullopt, true, QStringLiteral("Ключ не найден"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        QString clipboard;
        const AppClipboard::ScopedWriter writer([&](const QString& text) {
            // The text is recorded even when the writer then reports failure, so the second case
            // can still check what the dialog tried to copy.
            clipboard = text;
            return c.clipboardWorks;
        });
        int logouts = 0;
        int sessions = 0;
        // The task is detached because the dialog stays open while the test works on it. The
        // callbacks refer to the counters above, and the dialog is closed by the logout before
        // they go out of scope.
        async::detach(openKeyModal(window.host.page(), {c.key, [&] { ++logouts; }, [&] { ++sessions; }}));
        KeyModal* modal = waitFor<KeyModal>();
        ASSERT_TRUE(modal);
        EXPECT_EQ(modal->findChild<QLabel*>(QStringLiteral("keyValue"))->text(), c.shown);
        EXPECT_EQ(modal->copyIcon()->toolTip(), QStringLiteral("Скопировать ключ"));
        // A second request under the key opens nothing.
        async::detach(openKeyModal(window.host.page(), {}));
        QCoreApplication::processEvents();
        EXPECT_EQ(window.host.openLayers().size(), 1);

        // The button and the icon are both pressed, since either one must copy. The checks that
        // follow look at the last text written and the first toast.
        QTest::mouseClick(modal->copyButton(), Qt::LeftButton);
        modal->copyIcon()->click();
        EXPECT_EQ(clipboard, c.key.value_or(QString()));
        EXPECT_EQ(toasts().isEmpty(), c.toast.isEmpty());
        // value(0) gives an empty string for an empty list, so the case without a toast passes
        // through the same comparison.
        EXPECT_EQ(toasts().value(0), c.toast);
        // The sessions dialog opens over the key dialog, which stays.
        QTest::mouseClick(modal->sessionsButton(), Qt::LeftButton);
        EXPECT_EQ(sessions, 1);
        EXPECT_TRUE(ModalGuardService::isOpen(&window.host, QStringLiteral("keyModal")));
        // Logout closes the dialog first, then runs.
        QTest::mouseClick(modal->logoutButton(), Qt::LeftButton);
        // Checked straight after the click, with no wait: closing the dialog and calling the
        // handler both have to happen within the click itself.
        EXPECT_EQ(logouts, 1);
        EXPECT_FALSE(ModalGuardService::isOpen(&window.host, QStringLiteral("keyModal")));
        // The host is shared by the cases. A toast left over from the first would be read as the
        // second one's, and the failure text would never be compared. The list is read anew on
        // each turn because dismissing changes it.
        while (!window.host.toasts().toasts().isEmpty()) {
            window.host.toasts().dismiss(window.host.toasts().toasts().first().id);
        }
        QCoreApplication::processEvents();
    }
}

// Checks each snapshot twice: first the four cards that metrics() computes from it, without any
// window, then the dialog opened with the same values and its reconnect button.
TEST_F(AccountDialogsTest, TheConnectionCardsShowTheSnapshotTheyWereOpenedWith) {
    using T = MetricTone;
    struct Case {
        ConnectionStatus status;
        AuthStatusInfo auth;
        QStringList values;
        QList<T> dots;
        QString handshake;
        bool reconnectEnabled;
    };
    ConnectionStatus connected;
    connected.isConnected = true;
    // Both flags are set on purpose: the expected card is still "Connected", so an established
    // connection takes precedence over a retry in progress.
    connected.isReconnecting = true;
    // The handshake card adds this latency to the auth time: 30 and 12 give "42 ms". The other two
    // cases have a latency of 0, so 120 ms of auth time stays 120 ms.
    connected.latencyMs = 30;
    connected.totalReconnects = 4;
    ConnectionStatus down;
    // Attempts and the total are separate numbers. Two attempts give "2/5" on the reconnect card,
    // while its subtitle shows the total, which is 0 here and 4 in the connected case.
    down.reconnectAttempts = 2;
    down.lastError = QStringLiteral("connection refused");
    ConnectionStatus retrying;
    // A retry under way disables the reconnect button just as a working connection does; only the
    // snapshot that is neither connected nor retrying enables it.
    retrying.isReconnecting = true;
    const std::vector<Case> cases = {
        {connected,
         {true, 12, QStringLiteral("Авторизация подтверждена")},
         {"Connected", "42 ms", "0/5", "Authenticated"},
         {T::success, T::accent, T::warning, T::success},
         "Handshake: 30 ms • Auth: 12 ms",
         false},
        {down,
         {false, 120, QStringLiteral("Не авторизован")},
         {"Disconnected", "120 ms", "2/5", "Failed"},
         {T::danger, T::accent, T::warning, T::danger},
         "Handshake: 0 ms • Auth: 120 ms",
         true},
        {retrying,
         {},
         {"Reconnecting", "0 ms", "0/5", "Failed"},
         {T::warning, T::accent, T::warning, T::danger},
         "Handshake: 0 ms • Auth: 0 ms",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.join(',').toStdString());
        const QList<ConnectionMetric> metrics = ConnectionStatusModal::metrics(c.status, c.auth);
        // Fatal, because the loop below indexes four entries.
        ASSERT_EQ(metrics.size(), 4);
        QStringList titles;
        for (int i = 0; i < 4; ++i) {
            titles << metrics[i].title;
            EXPECT_EQ(metrics[i].value, c.values[i]);
            EXPECT_EQ(metrics[i].dot, c.dots[i]);
        }
        EXPECT_EQ(titles, (QStringList{"WebSocket", "Handshake + Auth", "Reconnects", "Auth"}));
        EXPECT_FALSE(metrics[0].subtitle);
        EXPECT_EQ(metrics[1].subtitle, c.handshake);
        EXPECT_EQ(metrics[2].subtitle,
                  QStringLiteral("Всего переподключений: ") + QString::number(c.status.totalReconnects));
        EXPECT_EQ(metrics[3].subtitle, c.auth.message);

        int reconnects = 0;
        async::detach(openConnectionStatusModal(
            window.host.page(), {c.status, c.auth, [&] {
                                     // Evaluated inside the callback, which proves the order: the
                                     // dialog is already closed when reconnecting starts.
                                     EXPECT_FALSE(ModalGuardService::isOpen(
                                         &window.host, QStringLiteral("connectionStatusModal")));
                                     ++reconnects;
                                 }}));
        ConnectionStatusModal* modal = waitFor<ConnectionStatusModal>();
        ASSERT_TRUE(modal);
        EXPECT_EQ(modal->reconnectButton()->isEnabled(), c.reconnectEnabled);
        // The error block is expected to be absent, not just hidden, when the snapshot carries no
        // error.
        EXPECT_EQ(modal->findChild<QWidget*>(QStringLiteral("connectionError")) != nullptr,
                  c.status.lastError.has_value());
        if (c.reconnectEnabled) {
            // Return only reaches a button that has the focus, so this also shows that the dialog
            // can be worked from the keyboard.
            modal->reconnectButton()->setFocus();
            QTest::keyClick(modal->reconnectButton(), Qt::Key_Return);
            EXPECT_EQ(reconnects, 1);
        } else {
            // The button is disabled in these cases, so Escape closes the dialog instead.
            QTest::keyClick(modal, Qt::Key_Escape);
        }
        // Without this wait, waitFor in the next case could pick up the dialog that is still
        // closing.
        ASSERT_TRUE(waitUntil([&] {
            return !ModalGuardService::isOpen(&window.host, QStringLiteral("connectionStatusModal"));
        }));
        QCoreApplication::processEvents();
    }
}

// Takes one dialog through refused, failed, cancelled and confirmed endings of the other session,
// in that order, because the confirmed one removes the row that the earlier steps need.
TEST_F(AccountDialogsTest, EndingAnotherSessionReloadsTheListAndRefusalsSayNothingWorked) {
    signInTwice();
    // logoutAll stays empty because this test only reads the state of that button and never
    // presses it.
    async::detach(openSessionsModal(window.host.page(), {.api = api.get(), .logoutAll = {}}));
    SessionsModal* modal = waitFor<SessionsModal>();
    ASSERT_TRUE(modal);
    ASSERT_TRUE(waitUntil([&] { return modal->bodyState() == QStringLiteral("list"); }));
    QList<SessionRow*> rows = modal->rows();
    ASSERT_EQ(rows.size(), 2);
    // The service's order of sessions is not assumed; the rows are told apart by their isCurrent
    // flag.
    SessionRow* other = rows[0]->session().isCurrent ? rows[1] : rows[0];
    SessionRow* current = rows[0]->session().isCurrent ? rows[0] : rows[1];
    EXPECT_TRUE(current->session().isCurrent);
    EXPECT_FALSE(current->terminateButton()->isVisible()) << "this device's session cannot be ended here";
    EXPECT_TRUE(other->terminateButton()->isVisible());
    EXPECT_EQ(other->session().id, otherSession);

    // A refusal ("status" other than "ok") and a failing call: the error toast, no reload.
    struct Refusal {
        int status;
        Json answer;
    };
    // The first answer succeeds at the HTTP level and refuses in its body, the second fails as a
    // call. Both must end in the same error toast, with the list untouched.
    for (const Refusal& r : {Refusal{200, {{"status", "error"}}}, Refusal{500, {{"msg", "boom"}}}}) {
        SCOPED_TRACE(r.status);
        // Limited to DELETE on this one session, so other calls are not given the prepared answer.
        answerWith(QStringLiteral("/sessions/") + otherSession, r.status,
                   {{"method", "DELETE"}, {"json", r.answer}});
        const int loads = sessionLoads();
        // The answer is set before the click, because the click is what raises the question.
        window.host.testHook().answerNext(true);
        other->terminateButton()->click();
        ASSERT_TRUE(
            waitUntil([&] { return toasts().contains(QStringLiteral("Ошибка при завершении сессии")); }));
        // The toast may appear before the controller has finished. Waiting here keeps the load
        // count below meaningful and lets the next round click an idle row.
        ASSERT_TRUE(waitUntil([&] { return !modal->controller()->isProcessing(); }));
        EXPECT_EQ(sessionLoads(), loads);
        EXPECT_EQ(modal->rows().size(), 2);
        EXPECT_FALSE(toasts().contains(QStringLiteral("Сессия завершена")));
        // The next round waits for the same text and would pass at once on this toast.
        window.host.toasts().dismiss(window.host.toasts().toasts().first().id);
    }
    // Drops the prepared answers, so the confirmed ending below is carried out by the service
    // itself.
    ASSERT_TRUE(service->setSwitches({{"answers", Json::array()}}));

    // A cancelled question ends nothing.
    const size_t calls = received("/sessions/" + otherSession.toStdString()).size();
    window.host.testHook().answerNext(false);
    other->terminateButton()->click();
    test::processPendingEvents();
    // Compared with the count taken before the click and not with zero, because the two refused
    // rounds have already called this path.
    EXPECT_EQ(received("/sessions/" + otherSession.toStdString()).size(), calls);

    // Confirmed: the buttons wait while the call runs, then the list is loaded again. The call
    // is held back long enough for the wait to be seen whatever the machine's load.
    ASSERT_TRUE(service->setSwitches(
        {{"slowHead",
          {{"ms", 300}, {"path", "/sessions/" + otherSession.toStdString()}, {"method", "DELETE"}}}}));
    window.host.testHook().answerNext(true);
    const int loads = sessionLoads();
    other->terminateButton()->click();
    // Without the 300 ms hold the call could finish between two polls, and the processing state
    // would go unseen.
    ASSERT_TRUE(waitUntil([&] { return modal->controller()->isProcessing(); }));
    EXPECT_FALSE(modal->closeFooterButton()->isEnabled());
    EXPECT_FALSE(modal->logoutAllButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(QStringLiteral("Сессия завершена")); }));
    // There is no wait after the toast, so the list must already be reloaded when it appears:
    // exactly one more load, and one row left.
    EXPECT_EQ(sessionLoads(), loads + 1);
    ASSERT_EQ(modal->rows().size(), 1);
    EXPECT_EQ(modal->rows()[0], current) << "the kept row is the same view";
    EXPECT_TRUE(modal->closeFooterButton()->isEnabled());
    // Asks the service directly with the ended session's token. A 401 shows that the session is
    // really gone, and not only its row.
    EXPECT_EQ(service->callAs(otherToken, "GET", QStringLiteral("/whoami")).status, 401);
}

// Closes the dialog while its DELETE is still held back, then waits until the reply has come in,
// to show that a late result touches neither the dialog nor the toasts. A second part opens the
// dialog again with a failing load.
TEST_F(AccountDialogsTest, ADialogClosedWhileItsCallRunsIsLeftAlone) {
    signInTwice();
    async::detach(openSessionsModal(window.host.page(), {.api = api.get(), .logoutAll = {}}));
    // A QPointer, because the dialog is deleted during the test and the pointer has to turn null
    // when that happens.
    QPointer<SessionsModal> modal = waitFor<SessionsModal>();
    ASSERT_TRUE(waitUntil([&] { return modal->bodyState() == QStringLiteral("list"); }));
    SessionRow* other = modal->rows()[0]->session().isCurrent ? modal->rows()[1] : modal->rows()[0];
    // The 700 ms have to cover the click, the wait for the processing state and the closing, so
    // that the reply arrives after the dialog is gone.
    ASSERT_TRUE(service->setSwitches(
        {{"slowHead",
          {{"ms", 700}, {"path", "/sessions/" + otherSession.toStdString()}, {"method", "DELETE"}}}}));
    // Created before the click, so that the reply counted below cannot be missed.
    test::FinishedReplies replies(network);
    window.host.testHook().answerNext(true);
    other->terminateButton()->click();
    ASSERT_TRUE(waitUntil([&] { return modal->controller()->isProcessing(); }));
    // The header's close button still closes.
    modal->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return modal.isNull(); }));
    // The absence of a toast only means something once the late result could have produced one. So
    // the test waits for the service to receive the call and for the client's reply to finish,
    // then runs the pending events.
    ASSERT_TRUE(waitUntil([&] { return !received("/sessions/" + otherSession.toStdString()).empty(); }));
    ASSERT_TRUE(waitUntil([&] { return replies.count("/sessions/" + otherSession.toStdString()) == 1; }));
    test::processPendingEvents();
    EXPECT_TRUE(toasts().isEmpty()) << "no toast from a closed dialog";
    EXPECT_FALSE(ModalGuardService::isOpen(&window.host, QStringLiteral("sessionsModal")));

    // A load that fails at opening: the error toast and the empty body.
    ASSERT_TRUE(service->setSwitches({{"slowHead", nullptr}}));
    // Fails the list load itself this time, with the delay switched off above.
    answerWith(QStringLiteral("/sessions"), 500, {{"json", {{"msg", "down"}}}});
    async::detach(openSessionsModal(window.host.page(), {.api = api.get(), .logoutAll = {}}));
    modal = waitFor<SessionsModal>();
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(QStringLiteral("Ошибка загрузки сессий")); }));
    // Read directly after the toast, so the body must have left its loading state by then.
    EXPECT_EQ(modal->bodyState(), QStringLiteral("empty"));
}

// The main screen over the real service: logging out here from the key dialog and everywhere
// from the sessions dialog, each confirmed.
TEST_F(AccountDialogsTest, LoggingOutHereAndEverywhereEndsTheSessions) {
    // Each pass signs in a new user with two sessions and builds its own navigator and screen. The
    // passes differ in the dialog used for the logout and in what happens to the other session.
    for (const bool everywhere : {false, true}) {
        SCOPED_TRACE(everywhere ? "everywhere" : "here");
        signInTwice();
        auto* navigator = new AppNavigator();
        window.host.setPage(navigator);
        MainScreen::Dependencies deps;
        deps.controller.api = api.get();
        deps.controller.storage = storage;
        // A fake stream stands in for the live connection, so the screen's HTTP calls are the part
        // that runs against the service.
        deps.controller.createStream = [] { return std::make_unique<FakeStream>(); };
        std::optional<MainSection> section;
        deps.controller.rememberedSection = &section;
        deps.api = api.get();
        deps.loginScreen = [] {
            auto* page = new QLabel(QStringLiteral("login"));
            page->setObjectName(QStringLiteral("loginScreen"));
            return page;
        };
        QPointer<MainScreen> screen = new MainScreen(std::move(deps));
        navigator->replaceAll(screen);
        // The dialogs are opened only after the screen's first load, so that its requests do not
        // overlap with the logout.
        ASSERT_TRUE(waitUntil([&] { return !screen->controller()->isLoading(); }));

        async::detach(screen->showKeyModal());
        KeyModal* key = waitFor<KeyModal>();
        ASSERT_TRUE(key);
        if (everywhere) {
            // The key dialog stays open underneath, so this pass ends with two layers to close and
            // the other with one.
            QTest::mouseClick(key->sessionsButton(), Qt::LeftButton);
            SessionsModal* sessions = waitFor<SessionsModal>();
            ASSERT_TRUE(sessions);
            ASSERT_TRUE(waitUntil([&] { return sessions->bodyState() == QStringLiteral("list"); }));
            // The logout's own question, answered yes.
            window.host.testHook().answerNext(true);
            QTest::mouseClick(sessions->logoutAllButton(), Qt::LeftButton);
        } else {
            window.host.testHook().answerNext(true);
            QTest::mouseClick(key->logoutButton(), Qt::LeftButton);
        }
        // The login page appears at the end of the logout, so the checks below need no waits of
        // their own.
        ASSERT_TRUE(waitUntil(
            [&] { return navigator->findChild<QLabel*>(QStringLiteral("loginScreen")) != nullptr; }));
        EXPECT_EQ(received(everywhere ? "/logout-all" : "/logout").size(), 1u);
        // No layer may remain over the login page, including the key dialog under the sessions
        // dialog.
        EXPECT_EQ(window.host.topLayer(), nullptr);
        EXPECT_FALSE(runTask(storage->getToken()).has_value());
        // This is the difference between the two actions: logging out here leaves the other
        // session's token valid with 200, logging out everywhere turns it into 401.
        EXPECT_EQ(service->callAs(otherToken, "GET", QStringLiteral("/whoami")).status,
                  everywhere ? 401 : 200);
        // Clears the service's record of requests, so that the count of logout calls in the next
        // pass starts from zero.
        ASSERT_EQ(service->post(QStringLiteral("/__test/reset-requests"), Json::object()).status, 200);
        // An empty page takes the place of the navigator, so the next pass does not start on top
        // of this one's login page.
        window.host.setPage(new QWidget);
        QCoreApplication::processEvents();
    }
}

} // namespace
