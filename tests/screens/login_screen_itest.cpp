// The login screen driven like a user would, against the local service: validation, what is
// sent, the busy state, the toasts and the hand-over to the main screen.

#include "services/console/service_fixture.h"

#include "components/login/login_auth_card.h"
#include "screens/login_screen.h"
#include "widgets/app_navigator.h"
#include "widgets/app_text_field.h"
#include "widgets/overlay_host.h"
#include "widgets/toast_center.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Fixture that puts a LoginScreen on an AppNavigator inside an OverlayHost and gives it the
// inherited api and storage, so a click in a test goes out as a request to the local service.
// Results are read from the form, the toasts, the navigator, the storage and the requests the
// service has recorded.
class LoginScreenTest : public ServiceTest {
protected:
    void SetUp() override {
        // The base goes first: the screen built below takes the inherited api and storage.
        ServiceTest::SetUp();
        // The window: the toasts live in its overlay host, the pages in the navigator.
        host = std::make_unique<OverlayHost>();
        navigator = new AppNavigator();
        host->setPage(navigator);
        // The second dependency builds the page that follows a successful login. Its object name
        // is the marker the tests look for on top of the navigator.
        screen = new LoginScreen({{api.get(), storage}, [] {
                                      auto* page = new QLabel(QStringLiteral("main"));
                                      page->setObjectName(QStringLiteral("mainScreen"));
                                      return page;
                                  }});
        navigator->push(screen);
        host->resize(1280, 800);
        host->show();
        host->activateWindow();
        // hasFocus() is false in a window that is not active, so a window that does not get
        // activated stops the test here and not later at some focus check.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
    void TearDown() override {
        // The window and the screen in it go while api and storage still exist; the base takes its
        // part down after them.
        host.reset();
        ServiceTest::TearDown();
    }

    void clearToasts() {
        ToastCenter& toasts = host->toasts();
        // The list is read again on each turn because dismiss() changes it; walking it with an
        // iterator would not survive that.
        while (!toasts.toasts().isEmpty()) {
            toasts.dismiss(toasts.toasts().first().id);
        }
    }
    // The newest toast, "" when none.
    std::string lastToast(ToastType* type = nullptr) {
        // The first entry is the newest one. type is written only when there is a toast, so
        // callers start it with a value of their own for the empty case.
        const auto& toasts = host->toasts().toasts();
        if (toasts.isEmpty()) {
            return {};
        }
        if (type) {
            *type = toasts.first().type;
        }
        return toasts.first().message.toStdString();
    }

    QLineEdit* loginEdit() const { return screen->card()->loginField()->edit(); }
    QLineEdit* passwordEdit() const { return screen->card()->passwordField()->edit(); }
    QPushButton* submit() const { return screen->card()->submitButton(); }

    void fill(const QString& login, const QString& password) {
        loginEdit()->setText(login);
        passwordEdit()->setText(password);
    }
    // Waits until the request has ended one way or the other.
    bool settle() {
        // A destroyed screen counts as settled too: after a successful login it is replaced and
        // the QPointer reads null. Without that first test the condition would call isBusy() on a
        // null pointer.
        return waitUntil([this] { return !screen || !screen->isBusy(); }, std::chrono::seconds(20));
    }
    // Creates the account by a direct call to the service, past the screen, and returns its unique
    // login. The record of requests is emptied afterwards, so a test that counts requests sees
    // only what the screen itself has sent.
    QString registerOnService(const QString& password = QStringLiteral("secret")) {
        const QString login = uniqueLogin();
        EXPECT_EQ(service
                      ->post(QStringLiteral("/registration"),
                             {{"login", login.toStdString()}, {"pass", password.toStdString()}})
                      .status,
                  200);
        EXPECT_EQ(service->post(QStringLiteral("/__test/reset-requests"), Json::object()).status, 200);
        return login;
    }

    std::unique_ptr<OverlayHost> host;
    // Handed to the host by setPage() and not deleted here.
    AppNavigator* navigator = nullptr;
    // Turns null when the screen is destroyed. Tests use that to see the login screen go away, and
    // settle() relies on it.
    QPointer<LoginScreen> screen;
};

TEST_F(LoginScreenTest, StartsInLoginModeWithItsTexts) {
    EXPECT_EQ(screen->mode(), LoginMode::login);
    // Typing goes to the login at once, and Tab reaches the mode switch and the eye.
    EXPECT_TRUE(loginEdit()->hasFocus());
    QWidget* eyeButton = screen->findChild<QWidget*>(QStringLiteral("passwordVisibilityButton"));
    ASSERT_TRUE(eyeButton);
    EXPECT_TRUE(eyeButton->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(eyeButton->accessibleName(), QStringLiteral("Показать пароль"));
    EXPECT_TRUE(screen->card()->modeSwitch()->segment(LoginMode::registration)->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(submit()->text(), QStringLiteral("Войти"));
    EXPECT_EQ(passwordEdit()->echoMode(), QLineEdit::Password);
    QAction* eye = screen->card()->passwordField()->visibilityAction();
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Показать пароль"));
    // One trigger changes both the echo mode and the tooltip. The tooltip names what the next
    // press will do, so it reads "Скрыть пароль" while the password is shown.
    eye->trigger();
    EXPECT_EQ(passwordEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Скрыть пароль"));

    const int loginModeHeight = screen->card()->height();
    QTest::mouseClick(screen->card()->modeSwitch()->segment(LoginMode::registration), Qt::LeftButton);
    EXPECT_EQ(screen->mode(), LoginMode::registration);
    EXPECT_EQ(submit()->text(), QStringLiteral("Создать аккаунт"));
    // Both lines under the logo fit on one line: the card does not jump when the mode changes.
    test::processPendingEvents();
    // Read after the pending events have run, so a layout change queued by the mode switch is
    // already applied.
    EXPECT_EQ(screen->card()->height(), loginModeHeight);
    EXPECT_TRUE(screen->card()->modeSwitch()->segment(LoginMode::registration)->isChecked());
    // A second click on the chosen segment keeps it chosen.
    QTest::mouseClick(screen->card()->modeSwitch()->segment(LoginMode::registration), Qt::LeftButton);
    EXPECT_TRUE(screen->card()->modeSwitch()->segment(LoginMode::registration)->isChecked());
    EXPECT_FALSE(screen->card()->modeSwitch()->segment(LoginMode::login)->isChecked());
}

TEST_F(LoginScreenTest, MissingLoginOrPasswordWarnsAndSendsNothing) {
    // Three blanks count as no login, a login without a password is refused as well, and with both
    // missing the text is the same.
    const std::vector<std::pair<QString, QString>> cases = {{QStringLiteral("   "), QStringLiteral("pw")},
                                                            {QStringLiteral("bob"), QString()},
                                                            {QString(), QString()}};
    for (const auto& [login, password] : cases) {
        SCOPED_TRACE(login.toStdString() + "/" + password.toStdString());
        // All cases expect the same text, so a toast left from the previous case would pass for
        // this one even if the click showed nothing.
        clearToasts();
        fill(login, password);
        QTest::mouseClick(submit(), Qt::LeftButton);
        ToastType type{};
        EXPECT_EQ(lastToast(&type), "Заполните логин и пароль");
        EXPECT_EQ(type, ToastType::warning);
        EXPECT_FALSE(screen->isBusy());
    }
    // Checked once after the loop, so a request sent in any of the cases would show up here.
    EXPECT_TRUE(service->requests().empty());
}

TEST_F(LoginScreenTest, EnterMovesToThePasswordThenSubmitsTheTrimmedLogin) {
    const QString login = registerOnService();
    // Two blanks before the login and one after it: the body checked at the end must hold the
    // login without them.
    fill(QStringLiteral("  ") + login + QStringLiteral(" "), QStringLiteral("secret"));
    loginEdit()->setFocus();
    QTest::keyClick(loginEdit(), Qt::Key_Return);
    EXPECT_TRUE(passwordEdit()->hasFocus());
    // The first Return only moves the focus. The record was emptied by registerOnService(), so a
    // submit from the login field would be visible here.
    EXPECT_TRUE(service->requests().empty());
    QTest::keyClick(passwordEdit(), Qt::Key_Return);
    ASSERT_TRUE(settle());
    const auto requests = received("/auth");
    ASSERT_EQ(requests.size(), 1u);
    // The whole object is compared, so an additional field in the body would fail the test as
    // well.
    EXPECT_EQ(parseJson(requests[0].value("body", "")),
              Json({{"login", login.toStdString()}, {"pass", "secret"}}));
}

TEST_F(LoginScreenTest, SuccessStoresTheSessionAndReplacesTheScreen) {
    const QString login = registerOnService();
    fill(login, QStringLiteral("secret"));
    QTest::mouseClick(submit(), Qt::LeftButton);
    // The hand-over happens while this waits, so top() is tested for null before its name is read.
    ASSERT_TRUE(
        waitUntil([this] { return navigator->top() && navigator->top()->objectName() == "mainScreen"; },
                  std::chrono::seconds(20)));
    ToastType type{};
    EXPECT_EQ(lastToast(&type), "Вход выполнен");
    EXPECT_EQ(type, ToastType::success);
    // The main page has to take the place of the login screen; pushed above it, the depth would be
    // 2.
    EXPECT_EQ(navigator->depth(), 1) << "no way back to the login screen";
    // The old screen may be destroyed later than it is replaced, so this is waited for.
    EXPECT_TRUE(waitUntil([this] { return screen.isNull(); }));
    // A new AuthRepository over the same storage is asked, so the answer rests on what was stored
    // and not on anything the screen kept.
    EXPECT_TRUE(runTask(AuthRepository({api.get(), storage}).hasStoredSession()));
    EXPECT_TRUE(runTask(storage->getToken()).has_value());
    EXPECT_EQ(runTask(storage->getUser())->login, login);
}

TEST_F(LoginScreenTest, RegistrationSendsABlankPasswordAsTypedAndSaysTheAccountIsMade) {
    QTest::mouseClick(screen->card()->modeSwitch()->segment(LoginMode::registration), Qt::LeftButton);
    const QString login = uniqueLogin();
    // The password is three blanks. Unlike a blank login in login mode, it passes the form's
    // validation.
    fill(login, QStringLiteral("   "));
    QTest::mouseClick(submit(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return navigator->top()->objectName() == "mainScreen"; },
                          std::chrono::seconds(20)));
    EXPECT_EQ(lastToast(), "Аккаунт создан");
    const auto requests = received("/registration");
    ASSERT_EQ(requests.size(), 1u);
    // A missing "pass" would read as an empty string here, so neither a dropped nor a trimmed
    // password can match the three blanks.
    EXPECT_EQ(parseJson(requests[0].value("body", "")).value("pass", ""), "   ");
    EXPECT_TRUE(runTask(storage->getConsumerKey()).has_value());
}

TEST_F(LoginScreenTest, WhileARequestRunsTheFormIsLockedAndASecondSubmitIsIgnored) {
    const QString login = registerOnService();
    // The 1500 ms delay keeps the request running while the form is inspected; with a quick answer
    // the busy state could be over before the checks.
    ASSERT_TRUE(service->setSwitches({{"slowHead", {{"ms", 1500}}}}));
    fill(login, QStringLiteral("secret"));
    QTest::mouseClick(submit(), Qt::LeftButton);
    ASSERT_TRUE(screen->isBusy());
    EXPECT_FALSE(loginEdit()->isEnabled());
    EXPECT_FALSE(passwordEdit()->isEnabled());
    EXPECT_FALSE(submit()->isEnabled());
    // The label gives way to the progress ring and comes back when the request has ended.
    EXPECT_TRUE(submit()->text().isEmpty());
    EXPECT_TRUE(submit()->findChild<QWidget*>(QStringLiteral("loginProgressRing"))->isVisible());
    // The switch stays usable; Enter and the button do nothing.
    EXPECT_TRUE(screen->card()->modeSwitch()->segment(LoginMode::registration)->isEnabled());
    QTest::keyClick(passwordEdit(), Qt::Key_Return);
    // Emitting the card's signal goes past the disabled button and field, so it shows that the
    // screen itself drops a submit while it is busy.
    emit screen->card()->submitRequested();
    ASSERT_TRUE(settle());
    EXPECT_EQ(received("/auth").size(), 1u);
}

TEST_F(LoginScreenTest, FailuresShowTheirTextAndKeepTheForm) {
    const QString login = registerOnService();
    // One failure: the switches set on the service before the login and the toast that must
    // follow. An empty object sets none, so there the wrong password alone causes the refusal.
    struct Case {
        const char* name;
        Json switches;
        const char* toast;
    };
    // The text comes from the service's message where there is one. A 403 with a null message
    // falls back to its number, "Ошибка 403"; a body with status "error" fails by its content;
    // "Exception: Нет" is shown as "Нет".
    const std::vector<Case> cases = {
        {"wrong password", Json::object(), "Неверный логин или пароль"},
        {"refused", {{"refuseLogins", {{"status", 403}, {"msg", nullptr}}}}, "Ошибка 403"},
        {"not ok",
         {{"answers",
           {{{"path", "/auth"}, {"json", {{"status", "error"}, {"msg", "Аккаунт заблокирован"}}}}}}},
         "Аккаунт заблокирован"},
        {"text starting with Exception",
         {{"answers", {{{"path", "/auth"}, {"status", 401}, {"json", {{"msg", "Exception: Нет"}}}}}}},
         "Нет"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Switches of the previous case must not decide this one, so each case begins with a
        // reset.
        ASSERT_EQ(service->post(QStringLiteral("/__test/reset-switches"), Json::object()).status, 200);
        if (!c.switches.empty()) {
            ASSERT_TRUE(service->setSwitches(c.switches));
        }
        clearToasts();
        fill(login, QStringLiteral("wrong"));
        QTest::mouseClick(submit(), Qt::LeftButton);
        ASSERT_TRUE(settle());
        ToastType type{};
        EXPECT_EQ(lastToast(&type), c.toast);
        EXPECT_EQ(type, ToastType::error);
        // Compared with the screen itself: it must still be the top page, not a newly built login
        // screen.
        EXPECT_EQ(navigator->top(), screen.data());
        EXPECT_EQ(loginEdit()->text(), login);
        EXPECT_EQ(passwordEdit()->text(), QStringLiteral("wrong"));
        EXPECT_TRUE(loginEdit()->isEnabled());
        EXPECT_TRUE(passwordEdit()->hasFocus()) << "the password is typed again at once";
        EXPECT_EQ(submit()->text(), QStringLiteral("Войти"));
    }
    // None of the failed logins may leave a session in the storage.
    EXPECT_FALSE(runTask(AuthRepository({api.get(), storage}).hasStoredSession()));
}

TEST_F(LoginScreenTest, ARequestEndingAfterTheScreenIsGoneShowsNothing) {
    const QString login = registerOnService();
    // The delay leaves time to delete the screen before the answer is there.
    ASSERT_TRUE(service->setSwitches({{"slowHead", {{"ms", 800}}}}));
    fill(login, QStringLiteral("secret"));
    QTest::mouseClick(submit(), Qt::LeftButton);
    ASSERT_TRUE(screen->isBusy());
    // Deleting the page directly also takes it off the navigator, which is why the depth is 0 at
    // the end and not 1.
    delete screen.data();
    // The answer still arrives and is stored; nothing on screen reacts to it.
    ASSERT_TRUE(
        waitUntil([this] { return runTask(storage->getToken()).has_value(); }, std::chrono::seconds(20)));
    // The token is stored by now; running the pending events gives a late reaction the chance to
    // show itself before the toasts are checked.
    test::processPendingEvents();
    EXPECT_EQ(lastToast(), "");
    EXPECT_EQ(navigator->depth(), 0);
}

TEST(LoginScreenText, OnlyALeadingExceptionPrefixIsRemoved) {
    // The prefix is "Exception: " with its blank and counts only at the very start. "Exception:x"
    // lacks the blank and "Ошибка: Exception: x" has it in the middle, so both stay whole.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Exception: Ошибка 500"), QStringLiteral("Ошибка 500")},
        {QStringLiteral("Ошибка: Exception: x"), QStringLiteral("Ошибка: Exception: x")},
        {QStringLiteral("Exception:x"), QStringLiteral("Exception:x")},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(LoginScreen::humanizeError(in), out);
    }
}

} // namespace
