// The builder's create, edit and delete actions for projects, collections and requests, driven
// from the screen's own controls: the dialogs they open, what the projects hold afterwards and
// what the screen then shows.
#include "screens/api_docs_entity_actions_fixture.h"
#include "widgets/app_accessible.h"

#include <QAccessible>
#include <QLineEdit>

using namespace velmora;
using namespace velmora::test;

namespace {

// "User posts" is opened because it is the only request in the test data with a row in each part:
// headers, path and query parameters, body fields and responses. The edit and delete buttons are
// named after those rows, so another request would lack them.
TEST_F(EntityActionsTest, EveryEntryNowHasItsAction) {
    EXPECT_TRUE(control(QStringLiteral("Новый проект"))->isEnabled());
    openRequest(QStringLiteral("Users"), QStringLiteral("User posts"));
    for (const char* name :
         {"Основное", "Проект (настройки)", "Auth проекта", "Auth запроса", "Удалить запрос",
          "Добавить: Headers", "Добавить: Path params", "Добавить: Query params", "Добавить: Тело запроса",
          "Добавить: Статусы ответов", "Редактировать: Accept", "Удалить: X-Trace", "Редактировать: id",
          "Удалить: page", "Редактировать: title", "Использовать auth проекта"}) {
        // Looked up in the workspace only, so a button of the side lists cannot stand in for a
        // missing one.
        QAbstractButton* b = control(QString::fromUtf8(name), workspace());
        ASSERT_TRUE(b) << name;
        EXPECT_TRUE(b->isEnabled()) << name;
    }
}

TEST_F(EntityActionsTest, ARequiredNameRefusedIsAnnouncedOnItsFieldAndAnAccessibleNameIsTaken) {
    QList<QLabel*> announced;
    // The observer is set for the whole program and writes into the local list, so it is taken off
    // again at the end of the test.
    AppAccessible::setAnnounceObserverForTesting([&](QLabel* alert) { announced.append(alert); });
    const qsizetype count = controller()->projects().size();
    control(QStringLiteral("Новый проект (рабочая область)"), workspace())->click();
    AppFormDialog* dialog = form();
    ASSERT_TRUE(dialog);
    AppTextField* name = textField(dialog, QStringLiteral("Название проекта"));
    QAccessibleInterface* input = QAccessible::queryAccessibleInterface(name->edit());
    // Two spaces rather than nothing: a name of blanks has to be refused as well. The text goes in
    // through the accessibility interface, as assistive software would enter it.
    input->setText(QAccessible::Value, QStringLiteral("  "));
    submit(*window);
    // The same message has to arrive in three places: the toast, the field's error, and the
    // description read out for the input.
    EXPECT_EQ(lastToast(), QStringLiteral("Название проекта обязательно"));
    EXPECT_EQ(name->error(), QStringLiteral("Название проекта обязательно"));
    EXPECT_EQ(input->text(QAccessible::Description), QStringLiteral("Название проекта обязательно"));
    // One announcement for one refusal, although the message is shown both in the toast and at the
    // field.
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(announced.first())->role(), QAccessible::AlertMessage);

    // The refused form is still open, so the same input is used again. Replacing positions 0 to 2
    // swaps exactly the two blanks for the name.
    input->editableTextInterface()->replaceText(0, 2, QStringLiteral("Billing"));
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return controller()->projects().size() == count + 1; }));
    // With count taken before the form opened, the new project sits at that index: 2 projects
    // before, so index 2 now.
    EXPECT_EQ(project(static_cast<int>(count)).name(), QStringLiteral("Billing"));
    AppAccessible::setAnnounceObserverForTesting({});
}

TEST_F(EntityActionsTest, CreatesAProjectFromEachEntry) {
    // The empty state's button is there only while no project is selected, so it goes first.
    const struct {
        const char* entry;
        bool inWorkspace;
        const char* name;
    } cases[] = {{"Новый проект (рабочая область)", true, "Billing"},
                 {"Новый проект", false, "Search"},
                 {"Проект", false, "Mail"}};
    // The test data holds two projects, so the three entries bring the count to 3, 4 and 5, and
    // each new project is the last one.
    int count = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QAbstractButton* entry = control(QString::fromUtf8(c.entry), c.inWorkspace ? workspace() : nullptr);
        ASSERT_TRUE(entry);
        // Compared as text, since two equal literals need not share an address.
        if (c.entry == std::string_view("Проект")) {
            entry->setFocus(); // from the keyboard
            QTest::keyClick(entry, Qt::Key_Space);
        } else {
            entry->click();
        }
        AppFormDialog* dialog = form();
        ASSERT_TRUE(dialog);
        // The form opens with a suggested name, which typing then replaces.
        EXPECT_EQ(textField(dialog, QStringLiteral("Название проекта"))->text(),
                  QStringLiteral("Новый проект"));
        type(textField(dialog, QStringLiteral("Название проекта")), QString::fromUtf8(c.name));
        submit(*window);
        ASSERT_TRUE(waitUntil([&] { return controller()->projects().size() == count + 1; }));
        ++count;
        EXPECT_EQ(project(count - 1).name(), QString::fromUtf8(c.name));
        EXPECT_FALSE(project(count - 1).id().isEmpty());
        EXPECT_EQ(controller()->selectedProjectIndex(), count - 1);
        // No group at all means that no collection is chosen yet. That differs from an empty group
        // name, which stands for the requests without a collection.
        EXPECT_FALSE(controller()->selectedGroup());
        settle();
        // The row is looked up after the events have run, so that the list already shows the new
        // project.
        EXPECT_TRUE(tile("apiDocsProjectList", QString::fromUtf8(c.name)).isSelected());
        EXPECT_TRUE(workspace()->findChild<QWidget*>(QStringLiteral("apiDocsNoCollection")));
    }
}

// Each case pairs a way to open a dialog with a way to leave it, so Escape, the cancel button and
// a click outside are all tried, on forms as well as on confirmations. All cases share one screen,
// so each has to leave it usable for the next.
TEST_F(EntityActionsTest, CancelledDialogsAndConfirmationsChangeNothing) {
    tap(tile("apiDocsProjectList", QStringLiteral("Users API")));
    tap(tile("apiDocsCollectionTile", QStringLiteral("Users")));
    const struct {
        const char* what;
        std::function<void(EntityActionsTest&)> start;
        std::function<void(EntityActionsTest&)> cancel;
    } cases[] = {
        {"new project, Escape", [](auto& t) { t.press(t.control(QStringLiteral("Проект"))); },
         [](auto& t) { velmora::test::cancel(*t.window, Cancel::escape); }},
        {"new collection, Отмена", [](auto& t) { t.press(t.control(QStringLiteral("Коллекция"))); },
         [](auto& t) { velmora::test::cancel(*t.window, Cancel::button); }},
        {"new request, click outside", [](auto& t) { t.press(t.control(QStringLiteral("Запрос"))); },
         [](auto& t) { velmora::test::cancel(*t.window, Cancel::outside); }},
        {"edit request from its menu",
         [](auto& t) {
             t.choose(t.tile("apiDocsRequests", QStringLiteral("List users")), QStringLiteral("Изменить"));
         },
         [](auto& t) {
             velmora::test::cancel(*t.window, Cancel::button);
             // Goes back to the request list, where the next case looks for the row of "List
             // users".
             t.controller()->backToRequests();
         }},
        {"delete request, Отмена",
         [](auto& t) {
             t.choose(t.tile("apiDocsRequests", QStringLiteral("List users")), QStringLiteral("Удалить"));
         },
         [](auto& t) { t.answerConfirmation(false); }},
        {"delete collection, Escape",
         [](auto& t) {
             t.choose(t.tile("apiDocsCollectionTile", QStringLiteral("Users")),
                      QStringLiteral("Удалить коллекцию"));
         },
         [](auto& t) {
             ASSERT_TRUE(waitUntil([&] { return t.confirmation() != nullptr; }));
             // The key goes to whatever has the focus inside the confirmation, as it would for a
             // user, and to the confirmation itself if nothing does.
             QTest::keyClick(t.confirmation()->focusWidget() ? t.confirmation()->focusWidget()
                                                             : t.confirmation(),
                             Qt::Key_Escape);
         }},
        {"delete project, click outside",
         [](auto& t) {
             t.choose(t.tile("apiDocsProjectList", QStringLiteral("Users API")), QStringLiteral("Удалить"));
         },
         [](auto& t) {
             ASSERT_TRUE(waitUntil([&] { return t.confirmation() != nullptr; }));
             // The click lands 4 pixels from the layer's corner, outside the card in it.
             QTest::mouseClick(t.window->host.topLayer(), Qt::LeftButton, {}, QPoint(4, 4));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Opens the collection again before each case, because several of them need its request
        // rows.
        tap(tile("apiDocsCollectionTile", QStringLiteral("Users")));
        const QString before = snapshot();
        c.start(*this);
        // Without this check a control that opens nothing would pass, since nothing would change.
        ASSERT_FALSE(window->host.openLayers().isEmpty());
        c.cancel(*this);
        EXPECT_TRUE(noDialog());
        settle();
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(controller()->selectedProjectIndex(), 0);
        // Cancelling is silent: neither success nor failure is reported.
        EXPECT_TRUE(lastToast().isEmpty());
    }
}

// A row's menu can be opened on a project that is not selected. Its action has to move the
// selection there first, or the form would show and change the wrong project.
TEST_F(EntityActionsTest, AProjectsMenuSelectsItFirst) {
    tap(tile("apiDocsProjectList", QStringLiteral("Users API")));
    // Users API is selected at index 0, and the menu belongs to the project at index 1.
    choose(tile("apiDocsProjectList", QStringLiteral("Other")), QStringLiteral("Редактировать"));
    EXPECT_EQ(controller()->selectedProjectIndex(), 1);
    AppFormDialog* dialog = form();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textField(dialog, QStringLiteral("Название проекта"))->text(), QStringLiteral("Other"));
    type(textField(dialog, QStringLiteral("Base URL")), QStringLiteral("https://other.test"));
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return project(1).baseUrl() == QStringLiteral("https://other.test"); }));
    // Editing keeps the id, so the project is changed in place rather than replaced.
    EXPECT_EQ(project(1).id(), QStringLiteral("other"));
    settle();
    // The row shows the base URL under the name. It was empty in the test data, so this text can
    // only come from the edit.
    EXPECT_EQ(tile("apiDocsProjectList", QStringLiteral("Other")).subtitle(),
              QStringLiteral("https://other.test"));

    // Deleting asks, naming the project; the next project is then selected.
    tap(tile("apiDocsProjectList", QStringLiteral("Other")));
    // With Other selected just before, the menu has to move the selection again, this time from 1
    // to 0, before it asks.
    choose(tile("apiDocsProjectList", QStringLiteral("Users API")), QStringLiteral("Удалить"));
    EXPECT_EQ(controller()->selectedProjectIndex(), 0);
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    EXPECT_EQ(confirmationText(), QStringLiteral("Проект \"Users API\" будет удалён безвозвратно."));
    // The builder's own large dialog buttons.
    for (const auto& [name, least] :
         {std::pair{"confirmAccept", QSize(148, 48)}, std::pair{"confirmCancel", QSize(132, 48)}}) {
        const QWidget* button = confirmation()->findChild<QWidget*>(QString::fromLatin1(name));
        // Lower bounds only: a longer text or a wider font may make the buttons larger.
        EXPECT_GE(button->width(), least.width()) << name;
        EXPECT_GE(button->height(), least.height()) << name;
    }
    answerConfirmation(true);
    ASSERT_TRUE(waitUntil([&] { return controller()->projects().size() == 1; }));
    // Once the first project is gone, Other moves from index 1 to index 0.
    EXPECT_EQ(project(0).id(), QStringLiteral("other"));
    settle();
    EXPECT_FALSE(tile("apiDocsProjectList", QStringLiteral("Users API")));
}

// Names are compared after trimming, so the padded entry counts as "Users" as well as the plain
// one. The second pass shows that an exact match is refused in the same way.
TEST_F(EntityActionsTest, ACollectionNamedLikeAnExistingOneIsRefused) {
    tap(tile("apiDocsProjectList", QStringLiteral("Users API")));
    const QStringList before = project().collections();
    for (const QString& entered : {QStringLiteral("  Users \t"), QStringLiteral("Users")}) {
        press(control(QStringLiteral("Коллекция")));
        type(textField(form(), QStringLiteral("Название коллекции")), entered);
        submit(*window);
        // Unlike the form with a blank project name, this one closes on a refusal, and only the
        // toast tells the user why.
        ASSERT_TRUE(noDialog());
        settle();
        EXPECT_EQ(lastToast(), QStringLiteral("Коллекция \"Users\" уже существует"));
        EXPECT_EQ(project().collections(), before);
        // Removed so that the next pass cannot read this toast as its own, and so that the check
        // for no toast at the end holds.
        window->host.toasts().dismiss(window->host.toasts().toasts().first().id);
    }

    // The other entry to the same form. The blanks around the new name are trimmed too, so the
    // collection is stored as "Archive".
    press(control(QStringLiteral("Создать коллекцию")));
    type(textField(form(), QStringLiteral("Название коллекции")), QStringLiteral(" Archive "));
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return project().collections().contains(QStringLiteral("Archive")); }));
    EXPECT_EQ(controller()->selectedGroup(), QStringLiteral("Archive"));
    settle();
    // A new collection has no requests, so the workspace shows its empty state as soon as it is
    // selected.
    EXPECT_TRUE(workspace()->findChild<QWidget*>(QStringLiteral("apiDocsEmptyCollection")));
    EXPECT_TRUE(tile("apiDocsCollectionTile", QStringLiteral("Archive")).isSelected());
    EXPECT_TRUE(lastToast().isEmpty());
}

// Deleting a collection must not lose requests: they stay in the project with an empty group name.
TEST_F(EntityActionsTest, DeletingACollectionMovesItsRequestsToNone) {
    tap(tile("apiDocsProjectList", QStringLiteral("Users API")));
    choose(tile("apiDocsCollectionTile", QStringLiteral("Users")), QStringLiteral("Удалить коллекцию"));
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    EXPECT_EQ(confirmationText(),
              QStringLiteral("Коллекция \"Users\" будет удалена. Запросы из неё останутся и "
                             "перейдут в \"Без коллекции\"."));
    answerConfirmation(true);
    ASSERT_TRUE(waitUntil([&] { return !project().collections().contains(QStringLiteral("Users")); }));
    EXPECT_EQ(request(QStringLiteral("list")).group(), QString());
    EXPECT_EQ(request(QStringLiteral("posts")).group(), QString());
    // The selection follows the requests: it becomes the empty group name, not "no group", so
    // their list stays open.
    EXPECT_EQ(controller()->selectedGroup(), QString());
    settle();
    // The tile is needed here, not just the row found, because its subtitle and menu are read
    // below.
    AppItemTile* none = tile("apiDocsCollectionTile", QStringLiteral("Без коллекции")).tile;
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isSelected());
    // The two requests moved from "Users" join "Health", which had no collection from the start: 2
    // + 1 = 3.
    EXPECT_EQ(none->subtitleLabel()->text(), QStringLiteral("3 запросов"));
    // This group is not a stored collection, so its menu must not offer to delete it.
    for (const AppAction& a : none->menu()->actions()) {
        EXPECT_NE(a.label, QStringLiteral("Удалить коллекцию")) << "the empty collection is never deleted";
    }
    EXPECT_TRUE(tile("apiDocsRequests", QStringLiteral("List users")));
}

// The suggested number is the project's request count plus one, whatever the collection: 4
// requests give 5, and after that one is saved, 6.
TEST_F(EntityActionsTest, ANewRequestIsNumberedAfterAllRequestsOfTheProject) {
    tap(tile("apiDocsProjectList", QStringLiteral("Users API")));
    // On the project level: no collection chosen yet.
    press(control(QStringLiteral("Запрос")));
    AppFormDialog* dialog = form();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textField(dialog, QStringLiteral("Название запроса"))->text(),
              QStringLiteral("Новый запрос 5"));
    // The entry's data is the group name, and an empty one means no collection.
    EXPECT_EQ(choice(dialog, QStringLiteral("Коллекция"))->comboBox()->currentData().toString(), QString());
    // Submitted as it opened, to show that the suggested values alone make a valid request.
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return project().requests().size() == 5; }));
    // New requests are added at the end, so the last one is the one just made.
    const ApiRequestDefinition made = project().requests().last();
    EXPECT_EQ(made.name(), QStringLiteral("Новый запрос 5"));
    EXPECT_EQ(made.group(), QString());
    EXPECT_EQ(controller()->selectedGroup(), QString());
    // The new request is opened at once, in the group it was saved to.
    EXPECT_EQ(controller()->selectedRequest()->id(), made.id());
    settle();
    EXPECT_TRUE(workspaceShows(QStringLiteral("Новый запрос 5")));

    // From a collection's menu: that collection is chosen in the dialog.
    choose(tile("apiDocsCollectionTile", QStringLiteral("Posts")), QStringLiteral("Добавить запрос"));
    EXPECT_EQ(controller()->selectedGroup(), QStringLiteral("Posts"));
    dialog = form();
    ASSERT_TRUE(dialog);
    // "Posts" holds a single request, so numbering within the collection would have given 2 here,
    // not 6.
    EXPECT_EQ(textField(dialog, QStringLiteral("Название запроса"))->text(),
              QStringLiteral("Новый запрос 6"));
    EXPECT_EQ(choice(dialog, QStringLiteral("Коллекция"))->comboBox()->currentData().toString(),
              QStringLiteral("Posts"));
    type(textField(dialog, QStringLiteral("Path")), QStringLiteral("/posts/{id}"));
    submit(*window);
    ASSERT_TRUE(waitUntil([&] { return project().requests().size() == 6; }));
    EXPECT_EQ(project().requests().last().group(), QStringLiteral("Posts"));
    // Reads the selected request, so this checks both that the typed path was saved and that the
    // new request is the open one.
    EXPECT_EQ(controller()->selectedRequest()->path(), QStringLiteral("/posts/{id}"));
}

// Moving a request changes the list it belongs to. The selection has to follow it, or the open
// request would no longer be in the collection shown.
TEST_F(EntityActionsTest, EditingARequestIntoAnotherCollectionShowsItOpenThere) {
    tap(tile("apiDocsProjectList", QStringLiteral("Users API")));
    tap(tile("apiDocsCollectionTile", QStringLiteral("Users")));
    choose(tile("apiDocsRequests", QStringLiteral("List users")), QStringLiteral("Изменить"));
    AppFormDialog* dialog = form();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(textField(dialog, QStringLiteral("Название запроса"))->text(), QStringLiteral("List users"));
    type(textField(dialog, QStringLiteral("Название запроса")), QStringLiteral("All users"));
    pick(choice(dialog, QStringLiteral("Коллекция")), QStringLiteral("Posts"));
    submit(*window);
    // Name and collection are saved by one submit, so waiting for the collection is enough before
    // the name is checked.
    ASSERT_TRUE(
        waitUntil([&] { return request(QStringLiteral("list")).group() == QStringLiteral("Posts"); }));
    EXPECT_EQ(request(QStringLiteral("list")).name(), QStringLiteral("All users"));
    EXPECT_EQ(controller()->selectedGroup(), QStringLiteral("Posts"));
    // The id stays the same through a rename and a move, which is why the request can still be
    // found as "list".
    EXPECT_EQ(controller()->selectedRequest()->id(), QStringLiteral("list"));
    settle();
    EXPECT_TRUE(tile("apiDocsCollectionTile", QStringLiteral("Posts")).isSelected());
    EXPECT_TRUE(workspaceShows(QStringLiteral("All users")));

    // The summary card's "Основное" edits the open request as well.
    press(control(QStringLiteral("Основное"), workspace()));
    // The request was renamed and moved just before, so this also shows that a second edit starts
    // from its new state and finds it by the same id.
    type(textField(form(), QStringLiteral("Path")), QStringLiteral("/people"));
    submit(*window);
    ASSERT_TRUE(
        waitUntil([&] { return request(QStringLiteral("list")).path() == QStringLiteral("/people"); }));
}

// A request can be deleted from its open view or from its row's menu, and both must ask with its
// name. The two cases run on one screen and delete the two requests of "Users" in turn.
TEST_F(EntityActionsTest, DeletingARequestAsksFirst) {
    const struct {
        const char* from;
        const char* id;
        const char* question;
    } cases[] = {{"view", "posts", "Запрос \"User posts\" будет удалён безвозвратно."},
                 {"menu", "list", "Запрос \"List users\" будет удалён безвозвратно."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const QString id = QString::fromUtf8(c.id);
        // Read before the deletion, as the lookup gives an empty request afterwards.
        const QString name = request(id).name();
        // The path is walked anew in each pass, since the deletion before may have left the screen
        // elsewhere.
        tap(tile("apiDocsProjectList", QStringLiteral("Users API")));
        tap(tile("apiDocsCollectionTile", QStringLiteral("Users")));
        if (c.from == std::string_view("view")) {
            tap(tile("apiDocsRequests", name));
            press(control(QStringLiteral("Удалить запрос"), workspace()));
        } else {
            choose(tile("apiDocsRequests", name), QStringLiteral("Удалить"));
        }
        ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
        EXPECT_EQ(confirmationText(), QString::fromUtf8(c.question));
        answerConfirmation(true);
        ASSERT_TRUE(waitUntil([&] { return request(id).id().isEmpty(); }));
        settle();
        // Either state is right, depending on what is left: after "User posts" goes, "List users"
        // is still listed; after that goes too, the collection is empty.
        EXPECT_TRUE(workspace()->findChild<QWidget*>(QStringLiteral("apiDocsRequestList")) ||
                    workspace()->findChild<QWidget*>(QStringLiteral("apiDocsEmptyCollection")));
        EXPECT_FALSE(tile("apiDocsRequests", name));
    }
}

// An action waits for its dialog's answer, and its screen may be replaced in the meantime. The
// answer must then be dropped without a message.
TEST_F(EntityActionsTest, AnActionWhoseScreenWentAwayEndsQuietly) {
    tap(tile("apiDocsProjectList", QStringLiteral("Users API")));
    press(control(QStringLiteral("Коллекция")));
    ASSERT_TRUE(form());
    // A name that is already taken, chosen on purpose: if the answer were still handled, the
    // refusal would show a toast, and the last check would catch it.
    type(textField(form(), QStringLiteral("Название коллекции")), QStringLiteral("Users"));
    // The section is left while the dialog is open; the dialog's answer then reaches nothing.
    window->host.setPage(new QWidget);
    settle();
    // The form may have closed along with the page or may still be open. If it is open it is
    // answered, which is the harder case.
    if (topForm(*window)) {
        submit(*window);
    }
    window->host.closeAllLayers();
    settle();
    // Read from the window's host, which is still there, and not through the screen that was
    // replaced.
    EXPECT_TRUE(lastToast().isEmpty()) << lastToast().toStdString();
}

} // namespace
