// Where the focus goes when a builder dialog closes after its work is done, entered from the
// keyboard as a user does: back on the control that opened it, or on the one built in its place,
// and Tab goes on from there instead of starting over at the top of the window. Opening a project,
// a collection or a request puts it on what was opened, in view, never on a destructive action.
#include "platform/http/scripted_http_peer.h"
#include "screens/api_docs/api_docs_io_actions.h"
#include "screens/api_docs/api_docs_request_actions.h"
#include "screens/api_docs_entity_actions_fixture.h"
#include "services/request_runner/request_runner_service.h"
#include "support/ui/fake_file_dialogs.h"
#include "utils/file_logger.h"
#include "widgets/app_action_menu.h"
#include "widgets/app_focus.h"
#include "widgets/overlay_host.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace velmora;
using namespace velmora::test;

namespace {

class DialogFocusTest;

struct FocusCase {
    const char* what;
    // Opens the dialog from its control, as a user would, and answers it.
    std::function<void(DialogFocusTest&)> run;
    const char* focusName; // accessible name, object name or text of the control given the focus
    bool inView = false;   // checked to be inside the shown part of its pane
};

// Test listings name the case, not its bytes.
void PrintTo(const FocusCase& c, std::ostream* out) {
    *out << c.what;
}

class DialogFocusTest : public EntityActionsTest, public ::testing::WithParamInterface<FocusCase> {
public:
    DialogFocusTest()
        : peer(PeerScript::answer(
              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok")) {}
    void SetUp() override {
        EntityActionsTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        logger.initIn(dir.path());
        ApiDocsBuilderActions actions;
        actions.entities = std::make_shared<ApiDocsEntityActions>(ApiDocsEntityActionContext{screen});
        actions.parts = std::make_shared<ApiDocsRequestPartActions>(ApiDocsEntityActionContext{screen});
        actions.body = std::make_shared<ApiDocsBodyActions>(screen);
        actions.sending = std::make_shared<ApiDocsSendActions>(screen, runner, files);
        actions.exchange = std::make_shared<ApiDocsExchangeActions>(screen, files, &logger);
        screen->setActions(std::move(actions));
        settle();
    }

    // Presses the control from the keyboard, so that it has the focus when its dialog opens.
    void pressFromKeyboard(QWidget* control) {
        ASSERT_TRUE(control);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        QTest::keyClick(control, Qt::Key_Space);
        settle();
    }
    // The controls of the window that Tab reaches now, in Tab order.
    QList<QWidget*> tabCycle() const {
        QList<QWidget*> out;
        QWidget* root = &window->host;
        for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
            if (root->isAncestorOf(w) && AppFocus::canTake(w) && (w->focusPolicy() & Qt::TabFocus)) {
                out.append(w);
            }
        }
        return out;
    }
    void setBaseUrl(const QString& url) {
        runTask(controller()->updateSelectedProject(
            controller()->selectedProject()->copyWith([&](auto& f) { f.baseUrl = url; })));
        settle();
    }

    ScriptedHttpPeer peer;
    RequestRunnerService runner;
    FakeFileDialogs files;
    QTemporaryDir dir;
    FileLogger logger;
};

QString nameOf(const QWidget* w) {
    return w ? w->accessibleName() + QStringLiteral(" / ") + w->objectName() : QStringLiteral("(none)");
}

TEST_P(DialogFocusTest, TheFocusLandsWhereTheUserWorksAndTabGoesOn) {
    const FocusCase& c = GetParam();
    c.run(*this);
    ASSERT_FALSE(HasFatalFailure());
    settle();
    const QString expected = QString::fromUtf8(c.focusName);
    QWidget* focused = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        focused = QApplication::focusWidget();
        const auto* button = qobject_cast<QAbstractButton*>(focused);
        return focused && (focused->accessibleName() == expected || focused->objectName() == expected ||
                           (button && button->text() == expected));
    })) << nameOf(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(screen->isAncestorOf(focused));
    EXPECT_TRUE(focused->isVisible());
    EXPECT_NE(focused->accessibleName(), QStringLiteral("Удалить запрос"));
    // In view: inside the shown part of the pane that scrolls it.
    for (QScrollArea* pane : screen->findChildren<QScrollArea*>()) {
        if (c.inView && pane->isVisible() && pane->widget() && pane->widget()->isAncestorOf(focused)) {
            const QRect shown(pane->viewport()->mapTo(screen, QPoint()), pane->viewport()->size());
            const QRect at(focused->mapTo(screen, QPoint()), focused->size());
            EXPECT_TRUE(shown.intersects(at)) << nameOf(focused).toStdString();
        }
    }
    if (c.inView) {
        return; // opened, not given back: Tab goes on as from any control
    }
    // Tab goes to the control that follows it, not to the window's first one.
    const QList<QWidget*> cycle = tabCycle();
    const qsizetype at = cycle.indexOf(focused);
    ASSERT_GE(at, 0) << nameOf(focused).toStdString();
    ASSERT_LT(at + 1, cycle.size());
    QTest::keyClick(focused, Qt::Key_Tab);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), cycle[at + 1])
        << nameOf(QApplication::focusWidget()).toStdString() << " instead of "
        << nameOf(cycle[at + 1]).toStdString();
    EXPECT_NE(QApplication::focusWidget(), cycle.first());
}

// Enter on the row of the list with that title, as the keyboard reaches it.
void enterOn(DialogFocusTest& t, const char* list, const QString& title) {
    const BuilderRow row = t.tile(list, title);
    ASSERT_TRUE(row.list) << list;
    row.list->setFocus(Qt::TabFocusReason);
    row.list->setCurrentIndex(row.index());
    QTest::keyClick(row.list, Qt::Key_Return);
    t.settle();
}

// Space on the row or tile with that title.
void spaceOn(DialogFocusTest& t, const char* kind, const QString& title) {
    const BuilderRow row = t.tile(kind, title);
    ASSERT_TRUE(row);
    QWidget* target = row.tile ? static_cast<QWidget*>(row.tile) : row.list;
    target->setFocus(Qt::TabFocusReason);
    if (row.list) {
        row.list->setCurrentIndex(row.index());
    }
    QTest::keyClick(target, Qt::Key_Space);
    t.settle();
}

const FocusCase kCases[] = {
    {"new project saved",
     [](DialogFocusTest& t) {
         t.pressFromKeyboard(t.control(QStringLiteral("Новый проект")));
         type(textField(t.form(), QStringLiteral("Название проекта")), QStringLiteral("Billing"));
         submit(*t.window);
         ASSERT_TRUE(waitUntil([&] { return t.controller()->projects().size() == 3; }));
     },
     "Новый проект"},
    {"new query parameter saved",
     [](DialogFocusTest& t) {
         t.openRequest(QStringLiteral("Users"), QStringLiteral("User posts"));
         t.pressFromKeyboard(t.control(QStringLiteral("Добавить: Query params"), t.workspace()));
         type(textField(t.form(), QStringLiteral("Имя поля")), QStringLiteral("limit"));
         submit(*t.window);
         ASSERT_TRUE(waitUntil([&] { return t.request(QStringLiteral("posts")).queryParams().size() == 2; }));
     },
     "Добавить: Query params"},
    {"new JSON template saved",
     [](DialogFocusTest& t) {
         t.openRequest(QStringLiteral("Posts"), QStringLiteral("Create post"));
         runTask(t.controller()->updateSelectedRequest(
             t.request(QStringLiteral("create")).copyWith([](auto& f) { f.bodyMode = ApiBodyModes::Json; })));
         t.settle();
         QAbstractButton* open = nullptr;
         for (QAbstractButton* b : t.workspace()->findChildren<QAbstractButton*>()) {
             if (b->isVisibleTo(t.workspace()) && b->text() == QStringLiteral("Указать JSON")) {
                 open = b;
             }
         }
         t.pressFromKeyboard(open);
         AppFormDialog* dialog = t.form();
         ASSERT_TRUE(dialog);
         auto* editor = dialog->findChild<QTextEdit*>();
         ASSERT_TRUE(editor);
         editor->setPlainText(QStringLiteral("{\"title\": \"Привет\"}"));
         submit(*t.window);
         ASSERT_TRUE(waitUntil([&] { return t.request(QStringLiteral("create")).bodyFields().size() == 1; }));
     },
     // Rebuilt with the template's new state: the same place, a new text.
     "Обновить JSON"},
    {"request runner closed",
     [](DialogFocusTest& t) {
         t.openRequest(QStringLiteral("Users"), QStringLiteral("List users"));
         t.setBaseUrl(t.peer.base());
         t.pressFromKeyboard(t.workspace()->findChild<QAbstractButton*>(QStringLiteral("sendRequestButton")));
         QAbstractButton* send = nullptr;
         ASSERT_TRUE(waitUntil([&] {
             ModalLayer* top = t.window->host.topLayer();
             send = top ? top->findChild<QAbstractButton*>(QStringLiteral("payloadSend")) : nullptr;
             return send != nullptr;
         }));
         send->click();
         ASSERT_TRUE(waitUntil(
             [&] { return t.window->host.findChild<QWidget*>(QStringLiteral("requestRunner")) != nullptr; }));
         ASSERT_TRUE(waitUntil([&] { return t.peer.connections == 1; }, std::chrono::seconds(20)));
         auto* close = t.window->host.topLayer()->findChild<QAbstractButton*>(QStringLiteral("dialogClose"));
         ASSERT_TRUE(close);
         close->click();
         ASSERT_TRUE(t.noDialog());
     },
     "sendRequestButton"},
    {"Postman collection imported",
     [](DialogFocusTest& t) {
         QFile file(t.dir.filePath(QStringLiteral("shop.postman_collection.json")));
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(R"({"info": {"name": "Витрина", "schema":
           "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
           "item": [{"name": "Список", "request": {"method": "GET", "url": "https://shop.example/items"}}]})");
         file.close();
         t.files.answers.push_back(file.fileName());
         t.pressFromKeyboard(t.screen->findChild<AppActionMenu*>(QStringLiteral("apiDocsExchangeMenu")));
         ASSERT_TRUE(waitUntil([&] { return t.window->host.topLayer() != nullptr; }));
         QAbstractButton* entry = nullptr;
         for (QAbstractButton* row : t.window->host.topLayer()->card()->findChildren<QAbstractButton*>()) {
             if (row->text() == QStringLiteral("Импорт коллекции Postman")) {
                 entry = row;
             }
         }
         t.pressFromKeyboard(entry);
         ASSERT_TRUE(waitUntil([&] { return t.controller()->projects().size() == 3; }));
         ASSERT_TRUE(t.noDialog());
     },
     "apiDocsExchangeMenu"},
    // Opening from the keyboard: the focus lands on what was opened.
    {"project opened by Enter",
     [](DialogFocusTest& t) { enterOn(t, "apiDocsProjectList", QStringLiteral("Users API")); },
     // Its collections, first of them.
     "Без коллекции, 1 запросов", true},
    {"collection opened by Space",
     [](DialogFocusTest& t) {
         enterOn(t, "apiDocsProjectList", QStringLiteral("Users API"));
         spaceOn(t, "apiDocsCollectionTile", QStringLiteral("Users"));
     },
     "apiDocsRequests", true},
    {"request opened by Space",
     [](DialogFocusTest& t) {
         enterOn(t, "apiDocsProjectList", QStringLiteral("Users API"));
         spaceOn(t, "apiDocsCollectionTile", QStringLiteral("Users"));
         spaceOn(t, "apiDocsRequests", QStringLiteral("User posts"));
     },
     "apiDocsBackToRequests", true},
    {"collection created",
     [](DialogFocusTest& t) {
         enterOn(t, "apiDocsProjectList", QStringLiteral("Users API"));
         t.pressFromKeyboard(t.control(QStringLiteral("Создать коллекцию")));
         type(textField(t.form(), QStringLiteral("Название коллекции")), QStringLiteral("Archive"));
         submit(*t.window);
         ASSERT_TRUE(waitUntil([&] { return t.controller()->selectedGroup() == QStringLiteral("Archive"); }));
     },
     "Добавить запрос", true},
};

INSTANTIATE_TEST_SUITE_P(Places, DialogFocusTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FocusCase>& param) {
                             QString name = QString::fromUtf8(param.param.what);
                             name.replace(u' ', u'_');
                             return name.toStdString();
                         });

} // namespace
