// The mock server screen over a real controller and storage: the port, the start failure strip,
// the log panel, the two layouts, leaving and coming back, a busy log while the user types, and
// the worked example of the help served on the wire.

#include "components/faker/faker_header.h"
#include "components/faker/faker_log_panel.h"
#include "components/faker/faker_route_editor.h"
#include "components/faker/faker_sidebar.h"
#include "controllers/faker_controller.h"
#include "platform/http/raw_http_client.h"
#include "platform/json/json.h"
#include "screens/faker_screen.h"
#include "support/storage_fixture.h"
#include "support/ui/accessible_names.h"
#include "support/ui/overlay_window.h"
#include "support/ui/tab_walk.h"
#include "widgets/app_item_tile.h"
#include "widgets/app_label.h"
#include "widgets/app_text_field.h"

#include <QAccessible>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace velmora::test;

namespace {

// Listening on port 0 makes the system choose a port that is not in use. The probe closes when the
// function returns, which leaves the port open for the server under test.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Holds the controller and the window for each test. The screen is a page of the window and works
// on the controller by pointer, so a test can replace the screen while the server, log and routes
// live on.
class FakerScreenTest : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        // The base class sets up the storage first, since the controller is built on it.
        controller = std::make_unique<FakerController>(FakerController::Dependencies{storage, nullptr});
    }
    void TearDown() override {
        // The order matters: the screen uses the controller, so the window goes first. Then the
        // controller goes, the file work it started is finished, and only after that does the base
        // class take the storage down.
        window.reset();
        controller.reset();
        files->finishPendingWork();
        processPendingEvents(); // the saves under way end while the storage exists
        StorageTest::TearDown();
    }
    // Makes a new screen at each call but keeps the one window. A second call therefore replaces
    // the page, and screen pointers from before it must not be used again.
    FakerScreen* show(QSize size = QSize(1280, 800)) {
        if (!window) {
            window = std::make_unique<OverlayWindow>(size);
        }
        // The constructor's size counts only for the first call; a later call with another size
        // needs this resize to get its layout.
        window->host.resize(size);
        auto* screen = new FakerScreen(controller.get());
        window->host.setPage(screen);
        QCoreApplication::processEvents();
        return screen;
    }
    // Raises the server's own signal directly, so a log entry can be made with any status, with no
    // request sent and even with the server stopped. The path is read as Latin-1, so keep it to
    // plain ASCII.
    void emitLog(int status, const char* path = "/x") {
        emit controller->server().requestLogged(
            {QStringLiteral("GET"), QString::fromLatin1(path), status, 3});
    }
    // The second pass picks up events that were queued while the first one was being handled, such
    // as a redraw asked for by a change.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Declared before the window so that, should the members be destroyed without a TearDown, the
    // window still goes first.
    std::unique_ptr<FakerController> controller;
    std::unique_ptr<OverlayWindow> window;
};

TEST_F(FakerScreenTest, ThePortShowsTheStoredOneAndAnOutOfRangePortIsExplained) {
    FakerProject stored;
    stored.port = 4321;
    // The file is in place before the screen is shown. The field is filled from it some time
    // later, hence the wait below.
    putFile(QStringLiteral("faker_project.json"), writeJsonQ(stored.toJson()).toUtf8());
    FakerScreen* screen = show();
    QLineEdit* port = screen->header()->portEdit();
    ASSERT_TRUE(waitUntil([&] { return port->text() == u"4321"; }));
    EXPECT_TRUE(screen->header()->errorStrip()->isHidden());

    // With everything selected, the typed text replaces the old: the field holds "80" and not
    // "432180".
    port->selectAll();
    QTest::keyClicks(port, QStringLiteral("80"));
    // The project takes the value as typed, even out of range. The range is checked on starting,
    // so the field never fights the user halfway through a number.
    EXPECT_EQ(controller->project().port, 80);
    screen->header()->serverButton()->click();
    settle();
    EXPECT_FALSE(controller->isRunning());
    EXPECT_FALSE(screen->header()->errorStrip()->isHidden());
    EXPECT_EQ(screen->header()->errorLabel()->text(),
              QStringLiteral("Порт должен быть в диапазоне 1024–65535"));

    // setText() does not send textEdited, which Qt keeps for edits by the user, so the signal is
    // raised by hand to pass the port on to the controller.
    port->setText(QString::number(freePort()));
    emit port->textEdited(port->text());
    screen->header()->serverButton()->click();
    settle();
    EXPECT_TRUE(controller->isRunning());
    // A successful start also clears the error left by the failed one.
    EXPECT_TRUE(screen->header()->errorStrip()->isHidden());
    // While the server runs its port cannot be edited, so the field and the address shown cannot
    // drift apart.
    EXPECT_FALSE(port->isEnabled());
    EXPECT_EQ(screen->header()->statusLabel()->text(), QStringLiteral("http://127.0.0.1:") + port->text());
    EXPECT_EQ(screen->header()->serverButton()->text(), QStringLiteral("Остановить"));
    // The status is drawn in the colour of the state it names.
    const auto shown = [&] { return screen->header()->statusLabel()->palette().color(QPalette::WindowText); };
    // The label's real palette is read, so a correct text drawn in the wrong colour still fails.
    EXPECT_EQ(shown(), AppThemeContext::appSuccess());
    screen->header()->serverButton()->click();
    settle();
    ASSERT_FALSE(controller->isRunning());
    EXPECT_EQ(shown(), AppThemeContext::appTextMuted());
}

// An assistive tool can set a field in two ways, as a value or through the editable text
// interface. Both must reach the project just as typing does, without a textEdited raised by the
// test.
TEST_F(FakerScreenTest, APortSetThroughTheAccessibilityInterfaceIsTheOneTheServerStartsOn) {
    FakerScreen* screen = show();
    QLineEdit* port = screen->header()->portEdit();
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(port);
    // Either pointer may be null, and both are used below.
    ASSERT_TRUE(field && field->editableTextInterface());

    const QString viaValue = QString::number(freePort());
    field->setText(QAccessible::Value, viaValue);
    EXPECT_EQ(port->text(), viaValue);
    EXPECT_EQ(controller->project().port, viaValue.toInt());

    const QString viaEditing = QString::number(freePort());
    // The range from 0 to the present length covers the whole text, so the new port replaces the
    // old one and is not joined to it.
    field->editableTextInterface()->replaceText(0, static_cast<int>(port->text().size()), viaEditing);
    EXPECT_EQ(controller->project().port, viaEditing.toInt());
    screen->header()->serverButton()->click();
    settle();
    ASSERT_TRUE(controller->isRunning()) << controller->error().value_or(QString()).toStdString();
    // The server must listen on the second port; the first was only a step on the way.
    EXPECT_EQ(controller->runningPort(), viaEditing.toInt());

    // The header filling its field from the project is not an edit of it.
    controller->stopServer();
    settle();
    // Filling the field changes its text from code. If that were taken for an edit, it would write
    // back to the project, so the port is compared before and after.
    const int stored = controller->project().port;
    screen->header()->fillPort();
    EXPECT_EQ(controller->project().port, stored);
}

// The panel is visible when the server runs or when entries are left. The test goes through
// running without entries, running with them, stopped with them, and stopped and cleared.
TEST_F(FakerScreenTest, TheLogPanelShowsWhileRunningOrHoldingEntries) {
    FakerScreen* screen = show();
    FakerLogPanel* log = screen->logPanel();
    EXPECT_TRUE(log->isHidden()) << "before the first start";
    controller->setPort(freePort());
    controller->startServer();
    settle();
    EXPECT_FALSE(log->isHidden());
    EXPECT_EQ(log->titleLabel()->text(), QStringLiteral("Журнал запросов · 0"));
    EXPECT_TRUE(log->emptyText()->isVisible());
    EXPECT_TRUE(log->clearButton()->isHidden());

    emitLog(304);
    emitLog(404);
    settle();
    EXPECT_EQ(log->titleLabel()->text(), QStringLiteral("Журнал запросов · 2"));
    EXPECT_EQ(log->model()->rowCount(), 2);
    // Row 0 is the newest entry: 404 was logged after 304 and stands above it.
    EXPECT_EQ(log->model()->index(0).data(FakerLogModel::statusRole).toInt(), 404);
    EXPECT_EQ(FakerLogModel::statusColor(304), AppThemeContext::appSuccess());
    EXPECT_EQ(FakerLogModel::statusColor(404), AppThemeContext::appDanger());
    // A status below 200 gets the failure colour too, so the success range has a lower bound as
    // well as an upper one.
    EXPECT_EQ(FakerLogModel::statusColor(199), AppThemeContext::appDanger());
    EXPECT_EQ(log->list()->height(), FakerLogPanel::listHeight);

    // Toggling folds the list only; the panel itself stays.
    log->toggle();
    EXPECT_FALSE(log->list()->isVisible());
    log->toggle();
    EXPECT_TRUE(log->list()->isVisible());

    controller->stopServer();
    settle();
    EXPECT_FALSE(log->isHidden()) << "entries remain";
    // The server is already stopped, so with its last entry gone the panel has no reason left to
    // show.
    log->clearButton()->click();
    settle();
    EXPECT_TRUE(log->isHidden());

    // The log keeps at most 100 entries, so 120 leave 100. The cap holds with the server stopped
    // as well.
    for (int i = 0; i < 120; ++i) {
        emitLog(200);
    }
    settle();
    EXPECT_EQ(log->model()->rowCount(), 100);
}

// A width of 1024 is the last wide one and 1023 the first narrow one. The same screen is resized
// across that line in both directions, with the selected route kept by the controller.
TEST_F(FakerScreenTest, WideAndNarrowLayoutsAtTheBreakpoint) {
    FakerScreen* screen = show(QSize(1024, 760));
    EXPECT_FALSE(screen->isNarrow());
    EXPECT_TRUE(screen->onboarding() && screen->onboarding()->isVisible());
    screen->findChild<QPushButton*>(QStringLiteral("fakerCreateRoute"))->click();
    settle();
    ASSERT_TRUE(screen->editor());
    EXPECT_TRUE(screen->sidebar()->isVisible());
    // The onboarding is taken away altogether and not just hidden, so the pointer is null.
    EXPECT_EQ(screen->onboarding(), nullptr);

    window->host.resize(1023, 760);
    settle();
    EXPECT_TRUE(screen->isNarrow());
    EXPECT_TRUE(screen->sidebar()->isVisible()) << "the narrow layout starts on the list";
    // A route is still selected, but the narrow layout has room for one part at a time, and that
    // is the list.
    EXPECT_EQ(screen->editor(), nullptr);
    EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("fakerServerButton"))->text(),
              QStringLiteral("Старт"));

    screen->sidebar()->findChild<QPushButton*>(QStringLiteral("fakerAddRoute"))->click();
    settle();
    ASSERT_TRUE(screen->editor());
    // Adding a route in the narrow layout goes straight to its editor, which takes the list's
    // place.
    EXPECT_TRUE(screen->sidebar()->isHidden());
    auto* back = screen->findChild<QPushButton*>(QStringLiteral("fakerBack"));
    EXPECT_TRUE(back->isVisible());
    back->click();
    settle();
    EXPECT_TRUE(screen->sidebar()->isVisible());

    // Duplicating keeps the list; a tap on a tile opens the editor.
    controller->duplicateRoute(*controller->selectedRouteId());
    settle();
    // Unlike adding, duplicating does not leave the list for the editor.
    EXPECT_TRUE(screen->sidebar()->isVisible());
    // Back in the wide layout the editor returns for the selected route without another click,
    // next to the list.
    window->host.resize(1300, 760);
    settle();
    EXPECT_FALSE(screen->isNarrow());
    ASSERT_TRUE(screen->editor());
    EXPECT_TRUE(screen->sidebar()->isVisible());

    // Other routes remain after this one goes, yet the onboarding shows: it stands for no route
    // being selected, not only for an empty project.
    controller->removeRoute(*controller->selectedRouteId());
    settle();
    EXPECT_EQ(screen->editor(), nullptr);
    EXPECT_TRUE(screen->onboarding());
}

// Nothing that must last may live in the screen. The one built on coming back has to find the
// server, the log and the selected route in the controller.
TEST_F(FakerScreenTest, LeavingTheSectionKeepsServerLogAndSelection) {
    FakerScreen* screen = show();
    const QString id = controller->addRoute(std::nullopt);
    controller->setPort(freePort());
    controller->startServer();
    emitLog(200);
    settle();
    // The host gets another page, and the first screen is not used after this point.
    window->host.setPage(new QWidget); // another section
    settle();
    screen = show();
    EXPECT_TRUE(controller->isRunning());
    ASSERT_TRUE(screen->editor());
    // The new screen opens the route that was selected before, without a click on its tile.
    EXPECT_EQ(screen->editor()->routeId(), id);
    EXPECT_EQ(screen->logPanel()->model()->rowCount(), 1);
    EXPECT_EQ(screen->header()->portEdit()->text(), QString::number(controller->project().port));
}

TEST_F(FakerScreenTest, ABusyLogNeitherTakesTheFocusNorTheCursorNorTheEditor) {
    FakerScreen* screen = show();
    controller->addRoute(std::nullopt);
    settle();
    // A QPointer turns null when its object is deleted. An editor rebuilt during the log traffic
    // is thus noticed at the end, even if the new one got the same address.
    QPointer<FakerRouteEditor> editor = screen->editor();
    ASSERT_TRUE(editor);
    QLineEdit* name = editor->findChild<AppTextField*>(QStringLiteral("faker_route_name"))->edit();
    window->host.activateWindow();
    name->setFocus();
    // After the first three letters of the name, so that a caret pushed to either end would show
    // in the text.
    name->setCursorPosition(3);
    QTimer feed;
    int sent = 0;
    // At most four entries a tick and 400 in all, so 100 ticks are needed and the typing falls
    // between them.
    QObject::connect(&feed, &QTimer::timeout, &feed, [&] {
        for (int i = 0; i < 4 && sent < 400; ++i) {
            // The statuses run from 200 to 499 and start again at 200 with entry 300, so both log
            // colours come up.
            emitLog(200 + sent % 300, "/busy");
            ++sent;
        }
    });
    feed.start(1);
    // 400 entries in small bursts, with keys typed among them. How fast they get through is the
    // benchmark's question; the bound only keeps a stuck loop from running on.
    QElapsedTimer clock;
    clock.start();
    int typed = 0;
    while (sent < 400 && clock.elapsed() < 60000) {
        // One key for each burst and five in all: every key lands in a field the log traffic has
        // just had a chance to disturb.
        if (typed < 5) {
            QTest::keyClick(name, Qt::Key_A);
            ++typed;
        }
        // "before" is a copy of the count taken now, while "sent" is read by reference, so the
        // wait ends as soon as the timer has added something.
        waitUntil([&, before = sent] { return sent > before; }); // the next burst
    }
    feed.stop();
    EXPECT_GE(sent, 400) << "in " << clock.elapsed() << " ms";
    EXPECT_EQ(editor.data(), screen->editor());
    EXPECT_EQ(QApplication::focusWidget(), name);
    // The caret began at 3 and five letters were typed: 3 + 5 = 8.
    EXPECT_EQ(name->cursorPosition(), 8);
    EXPECT_EQ(name->text(), QStringLiteral("Новaaaaaый роут"));
    // The typed name must have reached the route as well as the field.
    EXPECT_EQ(controller->selectedRoute()->name, name->text());
}

// The Tab order reads as the screen does: the header, the route list, the route's editor (made
// after the log, when a route is chosen), then the request log.
TEST_F(FakerScreenTest, TabGoesFromTheRouteEditorToTheRequestLog) {
    FakerScreen* screen = show();
    controller->setPort(freePort());
    controller->startServer();
    emitLog(200);
    settle();
    // The route is added after the log panel is showing, so the editor is the newer widget.
    // Without an order set explicitly it would come after the log in the focus chain.
    controller->addRoute(std::nullopt);
    settle();
    ASSERT_TRUE(screen->editor() && screen->logPanel()->isVisible());
    const std::pair<QWidget*, const char*> parts[] = {{screen->header(), "header"},
                                                      {screen->sidebar(), "sidebar"},
                                                      {screen->editor(), "editor"},
                                                      {screen->logPanel(), "log"}};
    QStringList order;
    QWidget* start = screen->header();
    // The focus chain is a ring, so the walk ends when it is back at the header it started from.
    for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain()) {
        // The chain also holds hidden widgets, those that Tab skips and those outside the screen;
        // none of them is a stop for the user.
        if (!screen->isAncestorOf(w) || !w->isVisible() || !(w->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        for (const auto& [part, name] : parts) {
            // A part is noted only when it differs from the last one noted, so several fields in a
            // row count once. Coming back to a part already left adds a second entry and fails the
            // comparison.
            if (part->isAncestorOf(w) && (order.isEmpty() || order.last() != QLatin1String(name))) {
                order << QString::fromLatin1(name);
            }
        }
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("header"), QStringLiteral("sidebar"),
                                  QStringLiteral("editor"), QStringLiteral("log")}));
    controller->stopServer();
    settle();
}

// Pressed as a user does, Tab leaves the route editor for the request log and goes on round the
// header and the route list back to where it began; Shift+Tab goes the same way back. Each stop,
// the editor's fields included, reads by its name.
TEST_F(FakerScreenTest, TabGoesRoundTheWholeSectionAndEveryStopIsNamed) {
    FakerScreen* screen = show();
    controller->setPort(freePort());
    controller->startServer();
    emitLog(200);
    settle();
    // The route is put in a group, so that the sidebar's stops take in a group as well as a route.
    controller->addRoute(controller->addGroup(QStringLiteral("Пользователи")));
    settle();
    window->host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window->host));
    ASSERT_TRUE(screen->editor() && screen->logPanel()->isVisible());
    const std::pair<QWidget*, const char*> parts[] = {{screen->header(), "header"},
                                                      {screen->sidebar(), "sidebar"},
                                                      {screen->editor(), "editor"},
                                                      {screen->logPanel(), "log"}};
    // Starts inside the editor, so the walk has to cross from the editor to the log and wrap round
    // before it closes.
    QWidget* start = screen->editor()->findChild<QComboBox*>();
    ASSERT_TRUE(start);
    const TabCycle forward = walkTabs(start);
    // The walk must close before its stops are compared; an open one has no defined order to
    // rotate.
    ASSERT_TRUE(forward.closed) << "Tab goes round " << forward.stops.size() << " stops and never back";
    QStringList order;
    for (QWidget* stop : forward.stops) {
        for (const auto& [part, name] : parts) {
            if (part->isAncestorOf(stop) && (order.isEmpty() || order.last() != QLatin1String(name))) {
                order << QString::fromLatin1(name);
            }
        }
    }
    // As a cycle: the run it began in joined up, read from the header on.
    while (order.size() > 1 && order.first() == order.last()) {
        // Starting in the middle of the editor notes it twice: editor, log, header, sidebar,
        // editor. Dropping the last one leaves each part once.
        order.removeLast();
    }
    // Moves the front entry to the back until the header leads: editor, log, header, sidebar
    // becomes header, sidebar, editor, log. The count bounds the turns, so a list without the
    // header ends too and fails below.
    for (qsizetype i = 0; i < order.size() && order.first() != QLatin1String("header"); ++i) {
        order.append(order.takeFirst());
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("header"), QStringLiteral("sidebar"),
                                  QStringLiteral("editor"), QStringLiteral("log")}));
    EXPECT_EQ(unreadStops(forward.stops), QStringList());
    const TabCycle back = walkTabs(start, false);
    EXPECT_TRUE(back.closed);
    // Closing the backward walk is not enough; it must meet the same stops in the opposite order.
    EXPECT_EQ(back.stops, reversedCycle(forward.stops));
    controller->stopServer();
    settle();
}

// A new route made by "Роут" beside routes whose tiles had the focus before: every key typed into
// its name or path, one at a time with the list redrawn in between, lands in the field.
TEST_F(FakerScreenTest, KeysTypedIntoANewRouteStayInItsField) {
    FakerScreen* screen = show();
    // Two routes are made first, so there is a tile to give the focus to before the new route is
    // added.
    controller->addRoute(std::nullopt);
    controller->addRoute(std::nullopt);
    settle();
    window->host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window->host));
    auto* addRoute = screen->sidebar()->findChild<QPushButton*>(QStringLiteral("fakerAddRoute"));
    // What a click does: the focus first, then the press.
    const struct {
        const char* pressed;
        std::function<void()> press;
    } presses[] = {
        {"with the mouse",
         [&] {
             // click() on a button does not move the focus in Qt, so the focus is set first, as a
             // real mouse press would do.
             addRoute->setFocus(Qt::MouseFocusReason);
             addRoute->click();
         }},
        {"by its accessible action, the focus left where it was",
         [&] {
             // The accessible action is called with no setFocus() before it, so the focus is still
             // on the tile when the route is added.
             QAccessibleInterface* button = QAccessible::queryAccessibleInterface(addRoute);
             button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
         }},
    };
    // Two fields and two ways of pressing give four runs. Each adds a route, so the list grows
    // from run to run and the counts are taken anew.
    for (const char* key : {"faker_route_name", "faker_route_path"}) {
        for (const auto& p : presses) {
            SCOPED_TRACE(std::string(key) + ", Роут pressed " + p.pressed);
            auto* tile = screen->sidebar()->findChild<AppItemTile*>(QStringLiteral("fakerRouteTile"));
            // Puts the focus on an old route's tile. A list that gives the focus back to that tile
            // when redrawn would take the keys typed later.
            tile->setFocus(Qt::MouseFocusReason);
            tile->press();
            settle();
            const qsizetype routes = controller->project().routes.size();
            p.press();
            // Qt's press action clicks a moment later.
            ASSERT_TRUE(waitUntil([&] { return controller->project().routes.size() == routes + 1; }));
            settle();
            ASSERT_TRUE(screen->editor());
            const QString id = screen->editor()->routeId();
            // New routes go to the end of the list, so the last one must be the route the editor
            // has opened.
            ASSERT_EQ(id, controller->project().routes.last().id) << "the new route is open";
            QLineEdit* field = screen->editor()->findChild<AppTextField*>(QString::fromLatin1(key))->edit();
            const QString before = field->text();
            field->setFocus(Qt::MouseFocusReason);
            // A part of the new editor shown as a window of its own would have taken the activation.
            ASSERT_EQ(QApplication::focusWidget(), field) << "the window is still the active one";
            // With no widget named, the key goes wherever the application has its focus, so a lost
            // focus shows as lost text. The cast picks the widget overload, as a bare nullptr
            // would fit the window one too.
            QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_End);
            for (const char typed : {'a', 'b', 'c'}) {
                QTest::keyClick(static_cast<QWidget*>(nullptr), typed); // to whatever has the focus
                // Lets the list redraw after each letter, the moment at which the focus could be
                // taken away.
                settle();
            }
            EXPECT_EQ(QApplication::focusWidget(), field);
            EXPECT_EQ(field->text(), before + QStringLiteral("abc"));
            // Looked up by id again after the typing, and not kept from before it.
            const FakerRoute* route = controller->findRoute(id);
            ASSERT_TRUE(route);
            EXPECT_EQ(QString::fromLatin1(key) == u"faker_route_name" ? route->name : route->path,
                      before + QStringLiteral("abc"));
        }
    }
}

// Changes the header and the route list do not show redraw neither: the port keeps the focus
// and the caret, the route list its scroll position.
TEST_F(FakerScreenTest, AChangeElsewhereKeepsThePortCaretAndTheRouteListScroll) {
    FakerScreen* screen = show();
    // Enough routes to make the list longer than its view, or there would be no scroll position to
    // lose.
    for (int i = 0; i < 40; ++i) {
        controller->addRoute(std::nullopt);
    }
    settle();
    auto* scroll = screen->sidebar()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The loop scrolls to 180; with a shorter range the bar would cut that value down and the
    // later comparison would fail for the wrong reason.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 200);
    QLineEdit* port = screen->header()->portEdit();
    window->host.activateWindow();

    const struct {
        const char* change;
        std::function<void()> apply;
    } cases[] = {
        {"a rule of the selected route",
         [&] {
             // The route is changed in place, which nobody is told of; touch() is what announces
             // the change.
             controller->selectedRoute()->responseCode = 201;
             controller->touch();
         }},
        {"a log entry", [&] { emitLog(200); }},
        {"the log cleared", [&] { controller->clearLogs(); }},
        {"the port typed elsewhere", [&] { controller->setPort(port->text().toInt()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Taken anew for each case. The pointer turns null if the list's widget is deleted, so a
        // rebuild is caught even when the scroll position was restored afterwards.
        const QPointer<QWidget> list = scroll->widget();
        // The position, the focus and the caret are set again for each case, so a case that loses
        // one of them does not carry over into the next.
        scroll->verticalScrollBar()->setValue(180);
        port->setFocus();
        port->setCursorPosition(2);
        c.apply();
        settle();
        EXPECT_EQ(QApplication::focusWidget(), port);
        EXPECT_EQ(port->cursorPosition(), 2);
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 180);
        EXPECT_TRUE(list && scroll->widget() == list) << "the list was rebuilt";
    }
}

// The route editor has two codes, two delays and two field lists; each control keeps a name of
// its own, in both layouts.
TEST_F(FakerScreenTest, EveryControlHasANameOfItsOwn) {
    // 1280 is above the layout breakpoint and 800 below it, so the same controls are checked in
    // the wide and the narrow arrangement.
    for (const QSize size : {QSize(1280, 800), QSize(800, 900)}) {
        SCOPED_TRACE(size.width());
        FakerScreen* screen = show(size);
        // The controller outlives the first screen, so the second round finds the route already
        // selected and adds no other.
        if (!controller->selectedRoute()) {
            controller->addRoute(controller->addGroup(QStringLiteral("Пользователи")));
        }
        settle();
        // The narrow layout starts on the list; Return on the tile opens the editor, which has to
        // be there for its names to be compared.
        if (screen->isNarrow()) {
            QTest::keyClick(screen->findChild<QWidget*>(QStringLiteral("fakerRouteTile")), Qt::Key_Return);
            settle();
        }
        ASSERT_TRUE(screen->editor());
        EXPECT_EQ(sharedControlNames(screen), QStringList());
    }
}

// The route of the worked example, started from the screen and asked on the wire.
TEST_F(FakerScreenTest, TheWorkedExampleAnswersOnTheWire) {
    FakerScreen* screen = show();
    const QString id = controller->addRoute(std::nullopt);
    // A reference into the controller's own route: the edits below change it in place, and touch()
    // has to follow them once they are complete.
    FakerRoute& r = *controller->findRoute(id);
    r.path = QStringLiteral("/user/{id}");
    FakerFieldRule pathId(QStringLiteral("id"), QStringLiteral("integer"));
    pathId.required = true;
    // The lower limit that the second request, with the id 0, goes against.
    pathId.min = QStringLiteral("1");
    r.pathParams = {pathId};
    FakerFieldRule page(QStringLiteral("page"), QStringLiteral("integer"));
    page.min = QStringLiteral("1");
    page.max = QStringLiteral("100");
    r.queryArgs = {page};
    FakerFieldRule outId(QStringLiteral("id"), QStringLiteral("integer"));
    // This field is taken from the request and not generated, so /user/42 must give back 42.
    outId.reference = QStringLiteral("req.params.id");
    FakerFieldRule outPage(QStringLiteral("page"), QStringLiteral("integer"));
    outPage.reference = QStringLiteral("req.query.page");
    // The first request sends page=2, so a 1 in the answer would mean that the fallback had been
    // used in place of the query.
    outPage.fallback = QStringLiteral("1");
    r.responseFields = {outId, outPage,
                        FakerFieldRule(QStringLiteral("name"), QStringLiteral("person.fullName")),
                        FakerFieldRule(QStringLiteral("email"), QStringLiteral("internet.email")),
                        FakerFieldRule(QStringLiteral("active"), QStringLiteral("boolean"))};
    controller->touch();
    QLineEdit* port = screen->header()->portEdit();
    port->setText(QString::number(freePort()));
    emit port->textEdited(port->text());
    screen->header()->serverButton()->click();
    // The start has to have worked before runningPort() is read through its optional below; if
    // not, the controller's error is printed.
    ASSERT_TRUE(controller->isRunning()) << controller->error().value_or(QString()).toStdString();

    RawHttpClient client(static_cast<quint16>(*controller->runningPort()));
    client.send("GET /user/42?page=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const auto ok = client.read();
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    const auto body = tryParseJson(QString::fromUtf8(ok->body));
    ASSERT_TRUE(body && body->is_object()) << ok->body.toStdString();
    // Compared with a number and not with "42": the text from the address must come out as an
    // integer, as the rule's type says.
    EXPECT_EQ((*body)["id"], Json(42));
    EXPECT_EQ((*body)["page"], Json(2));
    EXPECT_TRUE((*body)["name"].is_string());
    EXPECT_TRUE((*body)["email"].is_string());
    // The generated values are not known beforehand, so only their types and the @ in the address
    // are checked.
    EXPECT_NE((*body)["email"].get<std::string>().find('@'), std::string::npos);
    EXPECT_TRUE((*body)["active"].is_boolean());

    // 0 is an integer but lies below the minimum of 1, so the route has to refuse it and not
    // answer with generated data.
    client.send("GET /user/0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const auto refused = client.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    // Both sides are parsed first, so differences in spacing do not count. The details must name
    // the place, the field and the broken limit.
    EXPECT_EQ(tryParseJson(QString::fromUtf8(refused->body)),
              tryParseJson(QStringLiteral(
                  R"({"error":"Validation failed","code":400,"details":[)"
                  R"({"location":"pathParams","field":"pathParams.id","message":"должно быть >= 1"}]})")));
    // A refused request is logged like an answered one: two requests give two rows, and the
    // newest, the 400, is row 0.
    ASSERT_TRUE(waitUntil([&] { return screen->logPanel()->model()->rowCount() == 2; }));
    EXPECT_EQ(screen->logPanel()->model()->index(0).data(FakerLogModel::statusRole).toInt(), 400);
}

} // namespace
