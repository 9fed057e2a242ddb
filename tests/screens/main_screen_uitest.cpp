// The main screen over a faked stream and service: sections, sources, filter and find with their
// shortcuts, copying and clearing, logout and the session check, driven as a user would.

#include "controllers/main_screen_fixture.h"

#include "components/main_screen/main_screen_dialogs.h"
#include "components/main_screen/main_screen_empty_logs_state.h"
#include "components/main_screen/main_screen_logs_list.h"
#include "components/main_screen/main_screen_logs_toolbar.h"
#include "components/main_screen/main_screen_search_overlay.h"
#include "components/main_screen/main_screen_source_selector.h"
#include "components/main_screen/main_screen_toolbar_action.h"
#include "components/main_screen/main_screen_top_bar.h"
#include "models/main_section.h"
#include "platform/time/manual_clock.h"
#include "screens/main_screen.h"
#include "services/console/api_exceptions.h"
#include "services/update/update_service.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_clipboard.h"
#include "widgets/app_navigator.h"
#include "widgets/app_text_field.h"
#include "widgets/modal_guard_service.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// The service answers of the session: the check, held at a gate when asked, and the logouts.
class ScreenApi : public FakeApi {
public:
    using FakeApi::FakeApi;
    // The call is counted before it waits, so a test can see that a check has begun while the gate
    // still holds its answer. authOk is read after the gate: a value set in the meantime decides
    // the result.
    QCoro::Task<bool> checkAuth() override {
        ++checks;
        co_await checkGate.pass();
        co_return bool(authOk);
    }
    // After the gate the call ends in one of three ways. With refuseLogout the session is ended
    // first and AuthException follows; with failLogout it throws ApiException; otherwise it
    // succeeds. refuseLogout is tested first and wins if both are set.
    QCoro::Task<> logout() override {
        calls << QStringLiteral("logout");
        co_await logoutGate.pass();
        if (refuseLogout) {
            co_await refuse();
            throw AuthException(QStringLiteral("Сессия истекла"));
        }
        if (failLogout) {
            throw ApiException(QStringLiteral("сервис недоступен"));
        }
    }
    // What a call answered with 401 does.
    QCoro::Task<> refuse() { return endRefusedSession(); }
    // Knows success and failLogout only; refuseLogout has no effect on this call.
    QCoro::Task<> logoutAll() override {
        calls << QStringLiteral("logoutAll");
        co_await logoutGate.pass();
        if (failLogout) {
            throw ApiException(QStringLiteral("сервис недоступен"));
        }
    }
    bool authOk = true;
    bool failLogout = false;
    bool refuseLogout = false;
    int checks = 0;
    // Both gates let calls through until a test sets open to false; release() then lets the held
    // call go on. This is how the tests look at the screen in the middle of a call.
    Gate checkGate;
    Gate logoutGate;
    // The logout calls in their order. Checks are counted in checks and do not appear here.
    QStringList calls;
};

// A check that finds nothing new; the update dialog itself has tests of its own.
class NoNewUpdates : public UpdateService {
public:
    // Empty dependencies are enough because checkForUpdates(), the call that would need them, is
    // replaced below.
    NoNewUpdates() : UpdateService(Dependencies{}) {}
    QCoro::Task<UpdateCheckResult> checkForUpdates() override { co_return UpdateCheckResult{}; }
};

// The desktop's URL opener: whether it can open an address, and whether opening it worked.
struct Browser : plugins::UrlOpener {
    QCoro::Task<bool> canOpen(QUrl) override { co_return can; }
    // A failing opener throws before the address is noted, while one that merely reports false has
    // noted it already. Code that asks canOpen() first and gets false should leave opened empty.
    QCoro::Task<bool> open(QUrl url) override {
        if (fails) {
            throw std::runtime_error("no desktop session");
        }
        opened << url.toString();
        co_return opens;
    }
    // The defaults describe a working browser, so assigning a fresh Browser{} resets the flags and
    // the list of opened addresses together.
    bool can = true;
    bool opens = true;
    bool fails = false;
    QStringList opened;
};

// The shared backend state and the fakes over it. storage is built on the backend and api on both,
// so storage has to stay declared above api.
struct ScreenServices : FakeBackend {
    FakeStorage storage{*this};
    ScreenApi api{*this, storage};
    NoNewUpdates updates;
};

// Fixture with a MainScreen over fakes in an overlay window. Tests act through the widgets or
// controller(), feed messages with push(), and then read rows, toasts and the navigator's top
// page. settle() or waitUntil() stands between the action and the check, since part of the work
// runs through the event loop.
class MainScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The stored state is set before make(), as the screen loads it while it starts. Messages
        // pushed under keys such as ck_team or ck_other do not belong to this own key.
        services.user = User{QStringLiteral("alice"), {}, {}};
        services.consumerKey = QStringLiteral("ck_own");
        services.autoCheckUpdates = false;
        window = std::make_unique<OverlayWindow>(QSize(1280, 800));
        navigator = new AppNavigator();
        window->host.setPage(navigator);
        make();
    }
    // Takes the navigator and the screen down with the window, while the clock, the services and
    // the browser they point to are still alive.
    void TearDown() override { window.reset(); }

    // waitForCheck: the check after the first frame has run and the screen stays.
    void make(bool waitForCheck = true) {
        // Called by SetUp() and again by tests whose screen has gone or that need one with other
        // stored data. It may run while an older screen is shown, as replaceAll() puts the new one
        // in its place.
        MainScreen::Dependencies deps;
        deps.controller.api = &services.api;
        deps.controller.storage = &services.storage;
        // The controller receives the stream and owns it; services.stream is a plain pointer to it
        // for emitting signals and counting disconnects. It follows the newest stream and is good
        // only as long as that controller keeps it.
        deps.controller.createStream = [this] {
            auto s = std::make_unique<FakeStream>();
            services.stream = s.get();
            return s;
        };
        // Points to a member of the fixture, so the section outlives a screen and a test can read
        // what was written.
        deps.controller.rememberedSection = &rememberedSection;
        deps.api = &services.api;
        deps.loginScreen = [] {
            auto* page = new QLabel(QStringLiteral("login"));
            // The name onLoginScreen() looks for.
            page->setObjectName(QStringLiteral("loginScreen"));
            return page;
        };
        // The builder's and the mock server's own pages have tests of their own.
        deps.sectionPage = [](MainSection section) -> QWidget* {
            auto* page = new QLabel(mainSectionName(section));
            // The section's name plus a suffix: faker becomes "fakerSection", which the tests
            // expect from sectionContent().
            page->setObjectName(mainSectionName(section) + QStringLiteral("Section"));
            return page;
        };
        deps.updateDialog = [this] {
            UpdateDialogDependencies d;
            d.updates = &services.updates;
            d.storage = &services.storage;
            d.fullVersion = QStringLiteral("2.0.0+19");
            return d;
        };
        deps.urlOpener = &browser;
        deps.docsUrl = [] { return QStringLiteral("https://docs.example.test/start"); };
        // Waits driven by this clock end only when a test calls advance(), so a delay can be
        // checked to the millisecond without real waiting.
        deps.timers = &clock;
        screen = new MainScreen(std::move(deps));
        navigator->replaceAll(screen);
        window->host.activateWindow();
        // For a test whose check fails: the waits below use the screen's controller, and that
        // screen is about to be replaced by the login page.
        if (!waitForCheck) {
            return;
        }
        // The lambda reads screen again on each turn, and the load has to finish before the state
        // of the check is looked at.
        ASSERT_TRUE(waitUntil([&] { return !screen->controller()->isLoading(); }));
        // The check after the first frame has run.
        ASSERT_TRUE(
            waitUntil([&] { return services.api.checks >= 1 && !screen->controller()->isCheckingAuth(); }));
        settle();
    }

    static void settle() {
        // Several rounds, because an event handled in one can queue work for the next. There is no
        // condition here, so whatever may take longer belongs in waitUntil().
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }
    MainScreenController& controller() { return *screen->controller(); }
    // Hands the message to the controller directly, without the stream. With no key given it
    // counts as a message of the own source, and the events are run so the list is up to date on
    // return.
    void push(const QString& content, std::optional<QString> key = {}, std::optional<QString> module = {}) {
        controller().handleNewMessage(message(content, std::move(key), std::move(module)));
        settle();
    }
    QStringList listRows() const {
        auto* list = screen->findChild<QAbstractItemView*>(QStringLiteral("logsListView"));
        QStringList rows;
        // list is tested in the loop condition, so a screen without the list view gives no rows
        // instead of a crash. Rows are read as assistive technology gets them.
        for (int i = 0; list && i < list->model()->rowCount(); ++i) {
            rows << list->model()->index(i, 0).data(Qt::AccessibleTextRole).toString();
        }
        return rows;
    }
    // In the host's order, newest first. Tests therefore read the latest with value(0), which
    // gives an empty string when there is no toast.
    QStringList toasts() const {
        QStringList out;
        for (const ToastData& t : window->host.toasts().toasts()) {
            out << t.message;
        }
        return out;
    }
    // The navigator may be without a page for a moment, so top() is tested before its name.
    bool onLoginScreen() const { return navigator->top() && navigator->top()->objectName() == "loginScreen"; }
    void key(QWidget* target, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(target, Qt::Key(k), mods);
        settle();
    }

    // The screen's waits (the fields' and the find panel's); goes after the screen.
    ManualClock clock;
    // The screen keeps pointers to the api, storage and updates in here, so this is declared above
    // the window and destroyed after it.
    ScreenServices services;
    std::optional<MainSection> rememberedSection;
    std::unique_ptr<OverlayWindow> window;
    AppNavigator* navigator = nullptr;
    // Null once the screen is destroyed. Tests take that as proof that a session's screen is gone,
    // and the looping ones as the sign to call make() again.
    QPointer<MainScreen> screen;
    QString clipboard;
    bool clipboardWorks = true;
    // Receives what the app copies for as long as the fixture lives. The returned flag is the
    // outcome the copying code sees: with clipboardWorks false the text is still noted but the
    // copy counts as failed.
    AppClipboard::ScopedWriter clipboardWriter{[this](const QString& text) {
        clipboard = text;
        return clipboardWorks;
    }};
    Browser browser;
};

TEST_F(MainScreenTest, TheDocumentationOpensInTheBrowserOrSaysWhyNot) {
    // How the opener behaves and the toast that must follow; an empty toast means the address was
    // opened and nothing is said.
    struct Case {
        const char* name;
        bool can, opens, fails;
        QString toast;
    };
    // An address that cannot be opened and a browser that did not start share one text. Only an
    // opener that throws gets the other one.
    const Case cases[] = {
        {"opened", true, true, false, {}},
        {"no browser for the address", false, true, false, QStringLiteral("Не удалось открыть браузер")},
        {"the browser did not start", true, false, false, QStringLiteral("Не удалось открыть браузер")},
        {"the opener failed", true, true, true, QStringLiteral("Ошибка при открытии браузера")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two neighbouring cases expect the same text, so an old toast would hide a missing new
        // one.
        while (!window->host.toasts().toasts().isEmpty()) {
            window->host.toasts().dismiss(window->host.toasts().toasts().first().id);
        }
        browser = Browser{};
        browser.can = c.can;
        browser.opens = c.opens;
        browser.fails = c.fails;
        QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("docsAction")), Qt::LeftButton);
        settle();
        if (c.toast.isEmpty()) {
            // The whole list is compared, so opening the address twice would fail too.
            EXPECT_EQ(browser.opened, QStringList{QStringLiteral("https://docs.example.test/start")});
            EXPECT_TRUE(toasts().isEmpty());
        } else {
            ASSERT_TRUE(waitUntil([&] { return !toasts().isEmpty(); }));
            EXPECT_EQ(toasts().value(0), c.toast);
        }
    }
}

TEST_F(MainScreenTest, SectionTabsArePageTabsThatAssistiveTechnologyPresses) {
    MainScreenTopBar* bar = screen->topBar();
    // The screen's own pane, which holds the focus between controls, is read after the section.
    const struct {
        MainSection section;
        const char* content;
        const char* pane;
    } sections[] = {{MainSection::apiDocs, "apiDocsSection", "API Конструктор"},
                    {MainSection::faker, "fakerSection", "Фейкер"},
                    {MainSection::logs, "logsSection", "Консоль логов"}};
    // The logs section is shown at the start and comes last here, so each press is a real change
    // of section.
    for (const auto& [section, content, pane] : sections) {
        SCOPED_TRACE(content);
        QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(bar->tab(section));
        ASSERT_TRUE(tab && tab->actionInterface());
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        // Comparing the complete list means that a second action, such as a toggle, would fail.
        EXPECT_EQ(tab->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::pressAction()});
        // The press goes through the accessibility action alone, with no mouse or key event.
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        settle();
        EXPECT_EQ(screen->sectionContent()->objectName(), content);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(screen)->text(QAccessible::Name),
                  QString::fromUtf8(pane));
        // All the tabs are asked after each press: the pressed one reports itself selected, and
        // the one left before must have given that up.
        for (const MainSection other : {MainSection::logs, MainSection::apiDocs, MainSection::faker}) {
            EXPECT_EQ(QAccessible::queryAccessibleInterface(bar->tab(other))->state().selected,
                      other == section);
        }
    }
}

TEST_F(MainScreenTest, SectionsSwitchThroughTheTabsAndOnlyRealChangesAreStored) {
    MainScreenTopBar* bar = screen->topBar();
    EXPECT_EQ(screen->sectionContent()->objectName(), "logsSection");
    // This tab is already the current one, so the click must not reach the storage.
    QTest::mouseClick(bar->tab(MainSection::logs), Qt::LeftButton);
    settle();
    EXPECT_TRUE(services.savedSections.isEmpty()) << "the current tab changes nothing";

    QTest::mouseClick(bar->tab(MainSection::apiDocs), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->sectionContent()->objectName(), "apiDocsSection");
    EXPECT_TRUE(bar->tab(MainSection::apiDocs)->isChecked());
    // Held weakly, to see further down that leaving the section destroys its view.
    QPointer<QWidget> builder = screen->sectionContent();
    // Arrives while another section is shown. The single row at the end shows that messages are
    // kept although the list is not on screen.
    push(QStringLiteral("arrived meanwhile"));

    QTest::mouseClick(bar->tab(MainSection::faker), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->sectionContent()->objectName(), "fakerSection");
    EXPECT_TRUE(waitUntil([&] { return builder.isNull(); })) << "a left section's view is discarded";

    // From the keyboard: focus the tab and press Space.
    bar->tab(MainSection::logs)->setFocus();
    key(bar->tab(MainSection::logs), Qt::Key_Space);
    EXPECT_EQ(screen->sectionContent()->objectName(), "logsSection");
    // Three changes give three stored names in order; the first click on the logs tab is not among
    // them.
    EXPECT_EQ(services.savedSections, (QStringList{"apiDocs", "faker", "logs"}));
    EXPECT_EQ(listRows().size(), 1);
    // The controller writes this through the pointer given in make(), apart from the names saved
    // by the storage; both must end on the same section.
    EXPECT_EQ(rememberedSection, MainSection::logs);
}

TEST_F(MainScreenTest, TheSourceSelectorListsEveryCollaborationAndSwitchesTheShownMessages) {
    services.collaborations = {collaboration(7, QStringLiteral("ck_team"), QStringLiteral("Команда"))};
    // The refresh runs to its end first, so the controller knows the collaboration before messages
    // arrive under its key.
    runTask(controller().refreshCollaborations(true));
    push(QStringLiteral("own one"));
    push(QStringLiteral("team one"), QStringLiteral("ck_team"));
    push(QStringLiteral("team two"), QStringLiteral("ck_team"));
    // Three messages have arrived, but the two under the team's key belong to a source that is not
    // selected.
    EXPECT_EQ(listRows().size(), 1);

    MainScreenSourceSelector* selector = screen->sourceSelector();
    // Enter opens the menu as Space does; Escape closes it onto the selector again.
    selector->setFocus();
    ASSERT_TRUE(waitUntil([&] { return selector->hasFocus(); }));
    // The key press only starts the opening, so the layer is waited for before Escape is sent to
    // whatever has the focus in it.
    key(selector, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return window->host.topLayer() != nullptr; }));
    key(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return window->host.topLayer() == nullptr; }));
    EXPECT_TRUE(selector->hasFocus());
    QTest::mouseClick(selector, Qt::LeftButton);
    settle();
    ModalLayer* menu = window->host.topLayer();
    ASSERT_TRUE(menu);
    // Entries are named by their source: "sourceMenu:own", or "sourceMenu:collab:" and the id.
    // choose(), used below, takes the same id without the "sourceMenu:" part.
    auto* entry = menu->findChild<QAbstractButton*>(QStringLiteral("sourceMenu:collab:7"));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(menu->findChild<QAbstractButton*>(QStringLiteral("sourceMenu:own"))->isChecked());
    QTest::mouseClick(entry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return controller().activeCollaborationId() == 7; }));
    settle();
    EXPECT_EQ(listRows().size(), 2);
    EXPECT_EQ(selector->state().activeName, QStringLiteral("Команда"));
    EXPECT_EQ(selector->accessibleName(), QStringLiteral("Источник логов: Команда"));
    // The chip counts the messages of the shown source, the two of the team, and not all three.
    EXPECT_EQ(screen->logsToolbar()->countChip()->label(), "2");

    // Calls choose() directly, because the menu has no entry with such an id.
    selector->choose(QStringLiteral("collab:abc"));
    settle();
    EXPECT_TRUE(controller().isOwnSourceActive()) << "an id that is no number is the own key";
    EXPECT_EQ(listRows().size(), 1);
}

TEST_F(MainScreenTest, TheModuleFilterWaitsForTheLastEditAndItsClearButtonActsAtOnce) {
    push(QStringLiteral("a"), {}, QStringLiteral("Auth"));
    push(QStringLiteral("b"), {}, QStringLiteral("Billing"));
    MainScreenLogsToolbar* toolbar = screen->logsToolbar();
    QLineEdit* filter = toolbar->filterEdit();
    QTest::keyClicks(filter, QStringLiteral("au"));
    settle();
    // 299 ms and then 1 ms make the 300 ms of the delay, so both sides of the limit are checked.
    clock.advance(299ms);
    EXPECT_EQ(controller().searchQuery(), QString()) << "not before 300 ms";
    clock.advance(1ms);
    EXPECT_EQ(controller().searchQuery(), QStringLiteral("au"));
    settle();
    EXPECT_EQ(listRows().size(), 1);
    // "au" finds the module "Auth" whatever the case of its letters and leaves "Billing" out,
    // hence one of two.
    EXPECT_EQ(toolbar->countChip()->label(), QStringLiteral("1 из 2"));
    EXPECT_EQ(toolbar->countChip()->toolTip(), QStringLiteral("Показано 1 из 2 сообщений"));
    auto* clear = filter->findChild<QAction*>(QStringLiteral("clearFilter"));
    ASSERT_TRUE(clear && clear->isVisible());
    // Its button is drawn at its size, named, and reached by Tab from the filter.
    QToolButton* button = nullptr;
    // The action is tied to the line edit as well as to its button. The cast drops what is no tool
    // button, and the first one found is kept.
    for (QObject* shown : clear->associatedObjects()) {
        button = button ? button : qobject_cast<QToolButton*>(shown);
    }
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_GE(button->width(), 18);
    EXPECT_GE(button->height(), 18);
    EXPECT_TRUE(filter->rect().contains(button->geometry())) << "inside the field";
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Сбросить фильтр"));
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);

    // The clock is not moved after this: clearing must take effect without the delay that typing
    // has.
    clear->trigger();
    EXPECT_EQ(controller().searchQuery(), QString());
    settle();
    EXPECT_EQ(listRows().size(), 2);
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(toolbar->countChip()->toolTip(), QStringLiteral("Всего сообщений: 2"));
}

TEST_F(MainScreenTest, FocusCursorAndWidgetsSurviveANotification) {
    QLineEdit* filter = screen->logsToolbar()->filterEdit();
    filter->setFocus();
    QTest::keyClicks(filter, QStringLiteral("modu"));
    // The cursor is put in the middle of the four letters on purpose. Setting the text again would
    // move it to the end, and that would go unnoticed if it stood there already.
    filter->setCursorPosition(2);
    MainScreenToolbarAction* copy = screen->logsToolbar()->copyAction();
    // Each message makes the screen update itself, and so does the find query below. None of these
    // updates may rebuild the toolbar under the user's hands.
    for (int i = 0; i < 5; ++i) {
        push(QStringLiteral("m%1").arg(i));
    }
    controller().setFindQuery(QStringLiteral("x"));
    settle();
    EXPECT_TRUE(filter->hasFocus());
    EXPECT_EQ(filter->cursorPosition(), 2);
    // The same pointer means that the action was kept and updated, not replaced by a new one.
    EXPECT_EQ(screen->logsToolbar()->copyAction(), copy);
}

TEST_F(MainScreenTest, FindOpensFromTheKeyboardStepsThroughMatchesAndClosesWithEscape) {
    push(QStringLiteral("alpha beta alpha"));
    push(QStringLiteral("gamma"));
    push(QStringLiteral("Alpha"));
    // Sent to the screen itself, so that is where the focus has to return when the panel closes.
    key(screen, Qt::Key_F, Qt::ControlModifier);
    MainScreenSearchOverlay* overlay = screen->searchOverlay();
    ASSERT_TRUE(overlay->isVisible());
    QLineEdit* find = overlay->findEdit();
    EXPECT_TRUE(find->hasFocus());

    // Blanks alone show the counter and find nothing.
    QTest::keyClicks(find, QStringLiteral("   "));
    settle();
    EXPECT_TRUE(overlay->counterShown());
    EXPECT_EQ(overlay->counterText(), QStringLiteral("0 из 0"));
    clock.advance(200ms);
    // The controller keeps the query as typed, blanks included; trimming belongs to the matching
    // only.
    EXPECT_EQ(controller().findQuery(), QStringLiteral("   "));
    settle();
    EXPECT_EQ(overlay->counterText(), QStringLiteral("0 из 0"));
    EXPECT_FALSE(overlay->nextButton()->isEnabled());

    // The trimmed text is what matches: three occurrences in two messages.
    find->setText(QStringLiteral(" alpha "));
    clock.advance(200ms);
    // Two occurrences in the first message and one in "Alpha", so case does not matter; "gamma"
    // has none.
    ASSERT_EQ(controller().searchMatches().size(), 3);
    settle();
    EXPECT_EQ(overlay->counterText(), QStringLiteral("1 из 3"));
    key(find, Qt::Key_Up);
    EXPECT_EQ(overlay->counterText(), QStringLiteral("3 из 3")) << "up on the first goes to the last";
    key(find, Qt::Key_Down);
    EXPECT_EQ(overlay->counterText(), QStringLiteral("1 из 3")) << "down on the last goes to the first";
    QTest::mouseClick(overlay->nextButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(overlay->counterText(), QStringLiteral("2 из 3"));
    // Enter and Shift+Enter in the field step as the arrows do, the keypad's Enter too.
    const std::tuple<int, Qt::KeyboardModifiers, const char*> steps[] = {
        {Qt::Key_Return, Qt::NoModifier, "3 из 3"},
        {Qt::Key_Return, Qt::NoModifier, "1 из 3"},
        {Qt::Key_Return, Qt::ShiftModifier, "3 из 3"},
        {Qt::Key_Enter, Qt::KeypadModifier, "1 из 3"},
        {Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, "3 из 3"},
        {Qt::Key_Return, Qt::ControlModifier, "3 из 3"},
    };
    // The next button was clicked just before, so the field is given the focus again to receive
    // the keys.
    find->setFocus();
    // Traced from "2 из 3": Return goes to 3 and then round to 1, Shift+Return back round to 3,
    // the keypad's Enter to 1 and with Shift to 3. Ctrl+Return is no step, so the counter stays at
    // 3.
    for (const auto& [k, mods, counter] : steps) {
        key(find, k, mods);
        EXPECT_EQ(overlay->counterText(), QString::fromUtf8(counter)) << k << " " << int(mods);
    }
    EXPECT_TRUE(find->hasFocus());
    // Enter must step only; the text with its blanks stays as it was typed.
    EXPECT_EQ(find->text(), QStringLiteral(" alpha "));

    // Ctrl+K from inside the find field focuses the module filter.
    find->setFocus();
    key(find, Qt::Key_K, Qt::ControlModifier);
    QLineEdit* filter = screen->logsToolbar()->filterEdit();
    EXPECT_TRUE(filter->hasFocus());

    find->setFocus();
    key(find, Qt::Key_Escape);
    EXPECT_FALSE(overlay->isVisible());
    // Closing empties the field, and the controller drops the panel state and the matches with it,
    // so the next opening starts fresh.
    EXPECT_EQ(find->text(), QString());
    EXPECT_FALSE(controller().isSearchPanelOpen());
    EXPECT_TRUE(controller().searchMatches().isEmpty());
    // Moves the screen's clock on before the check, so a focus change that waits on it has
    // happened.
    clock.advance(50ms);
    EXPECT_TRUE(screen->hasFocus()) << "the focus goes back to where Ctrl+F was pressed";

    // Escape gives the focus back to the control each field was reached from by its key.
    // Find opened from the filter gives it back to the filter.
    QWidget* list = screen->logsList();
    // Each row names the control that has the focus, the letter pressed with Ctrl and the field
    // this must lead to.
    const std::tuple<QWidget*, Qt::Key, QWidget*> reached[] = {
        {list, Qt::Key_F, find}, {list, Qt::Key_K, filter}, {filter, Qt::Key_F, find}};
    for (const auto& [from, shortcut, field] : reached) {
        from->setFocus();
        // The starting control must really have the focus, because it is the one Escape has to
        // return to.
        ASSERT_TRUE(waitUntil([&] { return from->hasFocus(); }));
        key(from, shortcut, Qt::ControlModifier);
        ASSERT_TRUE(field->hasFocus());
        key(field, Qt::Key_Escape);
        clock.advance(50ms);
        EXPECT_TRUE(from->hasFocus()) << shortcut << (from == filter ? " from the filter" : " from the list");
    }

    // The filter reached otherwise: Escape goes on to the message list, never to the top.
    filter->setFocus();
    key(filter, Qt::Key_Escape);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_FALSE(controller().isSearchPanelOpen());
}

TEST_F(MainScreenTest, AnEmptySourceShowsWhatToDoByConnectionAndSource) {
    services.collaborations = {collaboration(7, QStringLiteral("ck_team"), QStringLiteral("Команда оплаты"))};
    runTask(controller().refreshCollaborations(true));
    MainScreenEmptyLogsState* empty = screen->emptyLogsState();
    auto* list = screen->findChild<QAbstractItemView*>(QStringLiteral("logsListView"));
    // Checks the whole empty state in one go: it is shown in place of the list, its labels carry
    // the given title and text, and the accessible group says the same. It settles first, so
    // callers can change the connection or the source and call it right away.
    const auto shows = [&](const QString& title, const QString& text) {
        settle();
        EXPECT_TRUE(empty->isVisible());
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(empty->title(), title);
        EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("emptyLogsTitle"))->text(), title);
        EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("emptyLogsText"))->text(), text);
        EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("emptyLogsNote"))->text(),
                  QStringLiteral("История не хранится на сервере — держите клиент открытым."));
        // The parent of the title is the block that holds the texts; its width is limited so the
        // lines stay short in a wide window.
        EXPECT_LE(empty->findChild<QLabel*>(QStringLiteral("emptyLogsTitle"))->parentWidget()->width(),
                  MainScreenEmptyLogsState::kMaxWidth);
        // One group for assistive technology: the title names it, the text and note describe it.
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(empty);
        ASSERT_TRUE(a11y);
        EXPECT_EQ(a11y->role(), QAccessible::Grouping);
        EXPECT_EQ(a11y->text(QAccessible::Name), title);
        // Only the beginning is compared, because the note follows the text in the description.
        EXPECT_TRUE(a11y->text(QAccessible::Description).startsWith(text));
    };
    const QString ownTitle = QStringLiteral("Ожидаем первое сообщение");
    const QString ownText =
        QStringLiteral("Отправьте лог из приложения на POST /sendmess — он появится здесь сразу.");
    const QString offTitle = QStringLiteral("Нет соединения с сервером");
    const QString offText = QStringLiteral("Проверьте статус соединения и повторите попытку.");
    // The stream's own signal sets the connection state, so the texts can be checked without a
    // server.
    emit services.stream->connectionChanged(true);
    shows(ownTitle, ownText);

    // A message of another source leaves the own source empty.
    push(QStringLiteral("team one"), QStringLiteral("ck_team"));
    shows(ownTitle, ownText);

    // The connection drops and returns.
    emit services.stream->connectionChanged(false);
    // Without a connection the advice to send a log gives way to the connection text.
    shows(offTitle, offText);
    emit services.stream->connectionChanged(true);
    shows(ownTitle, ownText);

    // A quiet collaboration names itself; back on the own source the first text returns.
    controller().selectSource(7);
    settle();
    EXPECT_FALSE(empty->isVisible()) << "the collaboration has a message";
    EXPECT_TRUE(list->isVisible());
    // Empties the collaboration while it is selected, which brings up the text with its name.
    controller().clearAllMessages();
    shows(QStringLiteral("В коллаборации пока нет событий"),
          QStringLiteral("Отправьте лог с ключом коллаборации «Команда оплаты» — он появится у всех "
                         "участников сразу."));
    emit services.stream->connectionChanged(false);
    shows(offTitle, offText);
    emit services.stream->connectionChanged(true);
    // No id stands for the own source.
    controller().selectSource(std::nullopt);
    shows(ownTitle, ownText);

    // The first message replaces the state with the list.
    push(QStringLiteral("own one"), {}, QStringLiteral("Auth"));
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(listRows().size(), 1);

    // A module filter that hides every message shows the empty list, not the state.
    controller().setSearchQuery(QStringLiteral("nothing like it"));
    settle();
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(listRows().isEmpty());
}

TEST_F(MainScreenTest, TheFindPanelHidesWhatScrollsUnderIt) {
    // Over a black page, so anything that shows through changes the field's colour.
    QWidget page;
    page.resize(800, 300);
    QPalette black = page.palette();
    black.setColor(QPalette::Window, Qt::black);
    page.setPalette(black);
    page.setAutoFillBackground(true);
    // Built straight on the black page, without a main screen, so what lies under the panel is
    // known.
    MainScreenSearchOverlay overlay({}, &page);
    overlay.place();
    page.show();
    settle();
    QLineEdit* field = overlay.findEdit();
    // A point 6 pixels in from the field's right edge at half its height, turned into page
    // coordinates because the picture is taken of the page.
    const QPoint inField = field->mapTo(&page, QPoint(field->width() - 6, field->height() / 2));
    // If the field let the page through, black would mix into this pixel and it would no longer
    // equal the panel colour.
    EXPECT_EQ(page.grab().toImage().pixelColor(inField), AppThemeContext::appPanel());
}

TEST_F(MainScreenTest, CopyAllPutsTheActiveSourceNewestFirstOnTheClipboard) {
    QTest::mouseClick(screen->logsToolbar()->copyAction(), Qt::LeftButton);
    settle();
    EXPECT_EQ(toasts().value(0), QStringLiteral("Нет сообщений для копирования"));
    push(QStringLiteral("older"));
    // Arrives between the two own messages, so it would stand in the middle of the copied text if
    // the source were ignored.
    push(QStringLiteral("foreign"), QStringLiteral("ck_other"));
    push(QStringLiteral("newer"));
    QTest::mouseClick(screen->logsToolbar()->copyAction(), Qt::LeftButton);
    settle();
    // The numbers follow the order of the text and not of arrival: the newest message is 1. Each
    // block ends with an empty line, the last one too.
    EXPECT_EQ(clipboard, QStringLiteral("--- Сообщение 1 ---\nnewer\n\n--- Сообщение 2 ---\nolder\n\n"));
    EXPECT_EQ(toasts().value(0), QStringLiteral("Все сообщения скопированы"));
    // From here on the writer reports failure, and the copy must say so instead of announcing
    // success.
    clipboardWorks = false;
    screen->copyAllMessages();
    EXPECT_EQ(toasts().value(0), QStringLiteral("Ошибка копирования"));
}

TEST_F(MainScreenTest, ClearingAsksForTheScopeAndSaysWhatWasRemoved) {
    // answer is the button chosen in the question, or nothing when it is dismissed. left is the
    // number of messages over all sources afterwards.
    struct Case {
        const char* name;
        bool foreign;
        std::optional<MainScreenClearMessagesScope> answer;
        QString toast;
        int left;
    };
    // With a foreign message present, clearing the current source leaves that one, so left is 1,
    // while all sources leaves 0. Dismissing keeps the own message and shows no toast.
    const Case cases[] = {
        {"short form, cleared", false, MainScreenClearMessagesScope::currentSource,
         QStringLiteral("Логи источника «Мой ключ» удалены"), 0},
        {"cancelled", false, std::nullopt, QString(), 1},
        {"only the current source", true, MainScreenClearMessagesScope::currentSource,
         QStringLiteral("Логи источника «Мой ключ» удалены"), 1},
        {"all sources", true, MainScreenClearMessagesScope::allSources, QStringLiteral("Все логи удалены"),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The controller clears without asking, so each case starts with no messages whatever the
        // one before left.
        controller().clearAllMessages();
        push(QStringLiteral("own"));
        if (c.foreign) {
            push(QStringLiteral("foreign"), QStringLiteral("ck_other"));
        }
        // The answer is prepared before the question opens, because runTask() below returns only
        // when the whole flow has ended.
        if (c.answer) {
            window->host.testHook().answerNext(*c.answer);
        } else {
            window->host.testHook().dismissNext();
        }
        // Toasts of earlier cases may still be shown, so the dismissed case compares the number of
        // them and not an empty list.
        const int before = int(toasts().size());
        runTask(screen->clearAllMessages());
        EXPECT_EQ(controller().messageCount(), c.left);
        if (c.toast.isEmpty()) {
            EXPECT_EQ(int(toasts().size()), before);
        } else {
            EXPECT_EQ(toasts().value(0), c.toast);
        }
    }
    // Only another source has messages: nothing of the current one to remove.
    controller().clearAllMessages();
    push(QStringLiteral("foreign"), QStringLiteral("ck_other"));
    // The question is still asked here, since there are messages, but the chosen scope holds none
    // of them.
    window->host.testHook().answerNext(MainScreenClearMessagesScope::currentSource);
    runTask(screen->clearAllMessages());
    EXPECT_EQ(toasts().value(0), QStringLiteral("Нечего удалять в выбранном источнике"));
    controller().clearAllMessages();
    // With no messages at all no answer is prepared: the flow has to end by itself, with a text of
    // its own.
    runTask(screen->clearAllMessages());
    EXPECT_EQ(toasts().value(0), QStringLiteral("Нет сообщений для удаления"));
}

TEST_F(MainScreenTest, TheClearQuestionShowsASourceNameAsItIsWrittenWhateverPercentSignsItHolds) {
    // others selects the long text, which names both counts, over the short one for a single
    // source. The name must appear in each exactly as given.
    struct Case {
        QString name;
        bool others;
        QString text;
    };
    // If the name were put in by one QString::arg() call and the counts by later ones, a "%1" or
    // "%2" inside the name would be filled in as a placeholder. "QA %1 team" must keep its "%1",
    // and the counts 2 and 5 must stay in their places.
    const Case cases[] = {
        {QStringLiteral("QA %1 team"), true,
         QStringLiteral("В приложении есть логи других источников. Что именно удалить?\n"
                        "Текущий источник «QA %1 team»: 2 сообщ.\nВсего во всех источниках: 5 сообщ.")},
        {QStringLiteral("%2 и %3"), true,
         QStringLiteral("В приложении есть логи других источников. Что именно удалить?\n"
                        "Текущий источник «%2 и %3»: 2 сообщ.\nВсего во всех источниках: 5 сообщ.")},
        {QStringLiteral("скидка 100%"), true,
         QStringLiteral("В приложении есть логи других источников. Что именно удалить?\n"
                        "Текущий источник «скидка 100%»: 2 сообщ.\nВсего во всех источниках: 5 сообщ.")},
        {QStringLiteral("QA %1 team"), false,
         QStringLiteral("Источник «QA %1 team»: 2 сообщ.\nЭто действие нельзя отменить.")},
        {QStringLiteral("%2%"), false,
         QStringLiteral("Источник «%2%»: 2 сообщ.\nЭто действие нельзя отменить.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The dialog is opened directly with 2 messages in the source and 5 in all, so no messages
        // have to be pushed. The task is kept, and its result is read after the click.
        auto answer = showMainScreenClearMessagesDialog(screen, 2, c.others, c.name, 5);
        ASSERT_TRUE(waitUntil([&] { return window->host.topLayer() != nullptr; }));
        QWidget* dialog = window->host.topLayer()->card();
        auto* text = dialog->findChild<QLabel*>(QStringLiteral("clearMessage"));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), c.text);
        auto* current = dialog->findChild<QPushButton*>(QStringLiteral("clearCurrent"));
        ASSERT_TRUE(current);
        // The button names the source only when there are others to tell it from.
        EXPECT_EQ(current->text(), c.others ? QStringLiteral("Только «") + c.name + QStringLiteral("»")
                                            : QStringLiteral("Очистить"));
        current->click();
        EXPECT_EQ(runTask(std::move(answer)), MainScreenClearMessagesScope::currentSource);
        // The layer has to be gone before the next case, which would otherwise take it for its own
        // dialog.
        ASSERT_TRUE(waitUntil([&] { return window->host.topLayer() == nullptr; }));
    }
}

TEST_F(MainScreenTest, LogoutOnThisDeviceAndEverywhereWithTheServiceFailingOrNot) {
    struct Case {
        bool allDevices;
        bool fail;
        QString toast;
    };
    // The failing cases come first and leave the screen in place, so they share it. Each
    // successful logout takes the screen away, and the next case has to build another.
    const Case cases[] = {
        {false, true, QStringLiteral("Ошибка при выходе: сервис недоступен")},
        {true, true, QStringLiteral("Ошибка: сервис недоступен")},
        {false, false, QString()},
        {true, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "all devices " << c.allDevices << ", failing " << c.fail);
        if (!screen) {
            make();
        }
        services.api.failLogout = c.fail;
        // The call is held so that the progress dialog and the closed stream can be looked at
        // before it ends.
        services.api.logoutGate.open = false;
        push(QStringLiteral("before"));
        // The failing cases use the same stream, so its disconnects are compared with the count at
        // the start of the case.
        const int disconnects = services.stream->disconnects;
        // Answers the confirmation. The layer waited for below is therefore the progress dialog.
        window->host.testHook().answerNext(true);
        // The logout runs beside the test, which needs to look at it halfway; runTask() would
        // return only at its end.
        auto flow = std::make_shared<Flow<bool>>();
        // The lambda captures nothing and takes the screen and the flag as parameters. Parameters
        // are copied into the coroutine's frame, while captures would be gone with the temporary
        // lambda once the coroutine is suspended.
        start(flow, [](MainScreen* s, bool all) -> QCoro::Task<bool> {
            if (all) {
                co_await s->logoutAll();
            } else {
                co_await s->logout();
            }
            co_return true;
        }(screen, c.allDevices));
        // The blocking progress dialog is up while the call runs, and the stream is closed.
        ASSERT_TRUE(waitUntil([&] { return window->host.topLayer() != nullptr; }));
        EXPECT_TRUE(controller().isLoggingOut());
        EXPECT_EQ(services.stream->disconnects, disconnects + 1);
        services.api.logoutGate.release();
        ASSERT_TRUE(waitUntil([&] { return flow->done; }));
        settle();
        // Only the last entry is compared, because calls keeps those of the earlier cases.
        EXPECT_EQ(services.api.calls.last(), c.allDevices ? "logoutAll" : "logout");
        EXPECT_EQ(window->host.topLayer(), nullptr) << "no dialog is left open";
        if (c.fail) {
            EXPECT_FALSE(onLoginScreen());
            EXPECT_EQ(toasts().value(0), c.toast);
            // After a failure the screen stays and must be usable again, so the logout state has
            // to be taken back.
            EXPECT_FALSE(controller().isLoggingOut());
        } else {
            EXPECT_TRUE(onLoginScreen());
            EXPECT_TRUE(waitUntil([&] { return screen.isNull(); })) << "the screen and its messages are gone";
        }
    }
}

TEST_F(MainScreenTest, ASessionTheServiceRefusesEndsWithEveryDialogClosed) {
    // The three places where a refusal can show up: an ordinary call to the service, the logout
    // itself, and the stream.
    enum class By { call, logout, stream };
    for (const By by : {By::call, By::logout, By::stream}) {
        SCOPED_TRACE(int(by));
        const bool byLogout = by == By::logout;
        if (!screen) {
            make();
        }
        push(QStringLiteral("before"));
        if (by == By::stream) {
            // Detached because the dialog stays open; it is there to be closed by the refusal that
            // follows.
            async::detach(screen->showKeyModal());
            ASSERT_TRUE(waitUntil([&] { return window->host.topLayer() != nullptr; }));
            emit services.stream->sessionRefused();
        } else if (byLogout) {
            // The confirmed logout now ends the session and then throws AuthException, so two
            // signs of the same refusal reach the screen.
            services.api.refuseLogout = true;
            window->host.testHook().answerNext(true);
            async::detach(screen->logout());
        } else {
            async::detach(screen->showKeyModal());
            ASSERT_TRUE(waitUntil([&] { return window->host.topLayer() != nullptr; }));
            runTask(services.api.refuse());
        }
        ASSERT_TRUE(waitUntil([&] { return onLoginScreen(); }));
        settle();
        EXPECT_EQ(window->host.topLayer(), nullptr) << "no dialog is left open";
        // The whole list is compared: the user is told once, also on the logout path, where the
        // session ends and the call throws as well.
        EXPECT_EQ(toasts(), QStringList{QStringLiteral("Сессия истекла")});
        EXPECT_TRUE(waitUntil([&] { return screen.isNull(); }));
        // The next round uses another way and must not have its session refused by a logout.
        services.api.refuseLogout = false;
        // Emptied for the next round, whose comparison allows exactly one toast.
        while (!toasts().isEmpty()) {
            window->host.toasts().dismiss(window->host.toasts().toasts().first().id);
        }
    }
}

TEST_F(MainScreenTest, ACancelledLogoutChangesNothing) {
    // Answers the confirmation with no. The checks below show that neither the service nor the
    // stream was touched before that answer.
    window->host.testHook().answerNext(false);
    runTask(screen->logout());
    EXPECT_TRUE(services.api.calls.isEmpty());
    EXPECT_EQ(services.stream->disconnects, 0);
    EXPECT_FALSE(onLoginScreen());
}

TEST_F(MainScreenTest, AFailedCheckClosesEveryDialogAndReturnsToTheLoginScreen) {
    // The key card is open with the sessions card above it.
    async::detach(screen->showKeyModal());
    ASSERT_TRUE(
        waitUntil([&] { return ModalGuardService::isOpen(&window->host, QStringLiteral("keyModal")); }));
    async::detach(screen->showSessionsModal());
    ASSERT_TRUE(
        waitUntil([&] { return ModalGuardService::isOpen(&window->host, QStringLiteral("sessionsModal")); }));
    push(QStringLiteral("of the old session"));
    // Changed only now, as the check made during SetUp() had to succeed for the screen to stay.
    services.api.authOk = false;
    runTask(screen->checkAuthAndRedirect());
    settle();
    EXPECT_TRUE(onLoginScreen());
    // The login page replaces the screen and is not put above it, so there is no way back into the
    // ended session.
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(window->host.topLayer(), nullptr);
    // The guard keeps track of dialogs by name, so both names must be free again as well as the
    // layers gone.
    EXPECT_FALSE(ModalGuardService::isOpen(&window->host, QStringLiteral("keyModal")));
    EXPECT_FALSE(ModalGuardService::isOpen(&window->host, QStringLiteral("sessionsModal")));
    EXPECT_EQ(toasts().value(0), QStringLiteral("Сессия истекла"));
    EXPECT_GE(services.stream->disconnects, 1);
    EXPECT_TRUE(waitUntil([&] { return screen.isNull(); }));
}

TEST_F(MainScreenTest, ACheckFailingAfterTheFirstFrameEndsTheScreen) {
    services.api.authOk = false;
    // SetUp() has already run a check for its own screen, so the new one is counted from here.
    const int before = services.api.checks;
    // Replaces the screen of SetUp() with one whose first check fails, and does not wait for it to
    // finish loading.
    make(false);
    ASSERT_TRUE(waitUntil([&] { return onLoginScreen(); }));
    EXPECT_EQ(services.api.checks, before + 1);
    EXPECT_TRUE(waitUntil([&] { return screen.isNull(); }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Сессия истекла")));
}

TEST_F(MainScreenTest, AResumeChecksTheSessionOnceEvenWhileACheckRuns) {
    const int before = services.api.checks;
    // Holds the first check open, so the second return to the app falls into its running time.
    services.api.checkGate.open = false;
    // The application's own signal is emitted, so leaving and coming back need no help from the
    // window system.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(services.api.checks, before + 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(services.api.checks, before + 1) << "no second check while one runs";
    // Set while the check is held. It takes effect because the answer is read only after the gate,
    // and the one running check still ends the session.
    services.api.authOk = false;
    services.api.checkGate.release();
    EXPECT_TRUE(waitUntil([&] { return onLoginScreen(); }));
}

TEST_F(MainScreenTest, AScreenGoneWhileItsCheckWaitsIsLeftAlone) {
    // A dialog is open and the check waits when the screen is torn down.
    async::detach(screen->showKeyModal());
    ASSERT_TRUE(
        waitUntil([&] { return ModalGuardService::isOpen(&window->host, QStringLiteral("keyModal")); }));
    services.api.checkGate.open = false;
    services.api.authOk = false;
    auto flow = std::make_shared<Flow<bool>>();
    // Parameters in place of captures here too: the coroutine is still suspended after the lambda
    // object has gone.
    start(flow, [](MainScreen* s) -> QCoro::Task<bool> {
        co_await s->checkAuthAndRedirect();
        co_return true;
    }(screen));
    navigator->replaceAll(new QLabel(QStringLiteral("elsewhere")));
    // The open key dialog is a layer of the host and not part of the navigator's page, so it is
    // closed separately.
    window->host.closeAllLayers();
    // The gate stays closed until the screen is really destroyed, so the failed check resumes with
    // no screen left.
    ASSERT_TRUE(waitUntil([&] { return screen.isNull(); }));
    services.api.checkGate.release();
    ASSERT_TRUE(waitUntil([&] { return flow->done; }));
    settle();
    // The flow has to end normally: resuming after the screen has gone must not raise an error
    // either.
    EXPECT_FALSE(flow->error);
    EXPECT_FALSE(onLoginScreen()) << "a check that ends after its screen changes nothing";
}

TEST_F(MainScreenTest, TheTopBarFollowsTheConnectionAndTheUpdateDialog) {
    MainScreenTopBar* bar = screen->topBar();
    ProfileChip* chip = bar->profileChip();
    ASSERT_TRUE(chip->isVisible());
    // The chip, the connection action and the heading of the logs all have to follow this one
    // signal.
    emit services.stream->connectionChanged(false);
    settle();
    EXPECT_EQ(chip->toolTip(), QStringLiteral("Нет соединения"));
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("Профиль alice, нет соединения"));
    // The action stands out only while the connection is missing; the highlight goes when it
    // returns.
    EXPECT_TRUE(bar->connectionAction()->isHighlighted());
    EXPECT_EQ(screen->logsHeading()->statusText(), QStringLiteral("НЕТ СОЕДИНЕНИЯ"));
    emit services.stream->connectionChanged(true);
    settle();
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("Профиль alice, подключено"));
    EXPECT_FALSE(bar->connectionAction()->isHighlighted());
    EXPECT_EQ(screen->logsHeading()->statusText(), QStringLiteral("ЖИВОЙ ПОТОК"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("Подключено к серверу")));

    QTest::mouseClick(bar->updateAction(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(ModalGuardService::isOpen(&window->host, QStringLiteral("updateModal")));
    // While the dialog is open its action is disabled and renamed, so a second one cannot be
    // opened from the bar.
    EXPECT_FALSE(bar->updateAction()->isEnabled());
    EXPECT_EQ(bar->updateAction()->accessibleName(), QStringLiteral("Проверяем обновления…"));
    window->host.topLayer()->dismiss();
    // The action is given back after the dialog has closed, not at the moment of dismissing, so
    // this is waited for.
    ASSERT_TRUE(waitUntil([&] { return bar->updateAction()->isEnabled(); }));
    EXPECT_EQ(bar->updateAction()->accessibleName(), QStringLiteral("Обновления приложения"));
}

TEST_F(MainScreenTest, WithoutAStoredUserThereIsNoProfileChip) {
    // SetUp() has built a screen for alice already, so the user is removed and a second screen is
    // made that finds none.
    services.user.reset();
    make();
    EXPECT_FALSE(screen->topBar()->profileChip()->isVisible());
}

} // namespace
