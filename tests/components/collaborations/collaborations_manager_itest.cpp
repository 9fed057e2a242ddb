// The collaborations manager over a real controller, the local service and its live stream:
// creating and joining (link and bare code), leaving, deleting and removing members with their
// refusals, the list following the stream's "collaborations:changed", and a manager closed while
// its calls run.
#include "services/console/service_fixture.h"

#include "components/collaborations/collaboration_views.h"
#include "components/collaborations/collaborations_manager.h"
#include "controllers/main_screen_controller.h"
#include "services/console/web_socket_service.h"
#include "support/finished_replies.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_clipboard.h"
#include "widgets/app_form_dialog.h"
#include "widgets/app_icon_action.h"
#include "widgets/app_label.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The manager's views, found as a user finds them.
template <typename T> T* child(QWidget* m, const char* name) {
    // The search goes through all descendants and needs both the object name and the type to
    // match. It gives null otherwise, and callers mostly use the result at once, so a view renamed
    // or retyped in the manager has to be changed in these tests too.
    return m->findChild<T*>(QLatin1String(name));
}

// The rows of a column in the order it shows them.
template <typename Row> QList<Row*> rowsOf(QWidget* column) {
    QList<Row*> out;
    // A null column, or one without a layout, gives an empty list: the loop tests the layout
    // before it asks for a count.
    QLayout* layout = column ? column->layout() : nullptr;
    for (int i = 0; layout && i < layout->count(); ++i) {
        // Spacers in the layout have no widget, and the cast hands their null through; widgets of
        // another type give null too. Both are skipped, so an index in the result counts rows and
        // not layout items.
        if (auto* row = dynamic_cast<Row*>(layout->itemAt(i)->widget())) {
            out.append(row);
        }
    }
    return out;
}

QList<CollaborationRow*> rows(QWidget* m) {
    // The rows belong to the widget inside the scroll area, so its layout is the one to walk. The
    // list is a snapshot: after a change, ask for it again.
    return rowsOf<CollaborationRow>(child<QScrollArea>(m, "managerRows")->widget());
}

QList<MemberRow*> memberRows(QWidget* m) {
    return rowsOf<MemberRow>(child<QWidget>(m, "detailsMembers"));
}

// "loading", "error", "empty" or "list" in list mode; "loading", "error", "none" or "details"
// for an open collaboration.
QString bodyState(CollaborationsManager* m) {
    using Body = CollaborationsManagerController::Body;
    // There is no default branch, so a compiler that warns about unhandled enum values can point
    // here when Body gains one.
    switch (m->controller()->body()) {
    case Body::listLoading:
    case Body::detailsLoading:
        return QStringLiteral("loading");
    case Body::listError:
    case Body::detailsError:
        return QStringLiteral("error");
    case Body::listEmpty:
        return QStringLiteral("empty");
    case Body::list:
        return QStringLiteral("list");
    case Body::none:
        return QStringLiteral("none");
    case Body::details:
        return QStringLiteral("details");
    }
    return {};
}

// Each test runs as a newly registered, signed-in user with a controller whose live stream is
// already up. A test acts through the manager or, as another user, straight on the service, then
// waits for a visible outcome, because answers arrive through the event loop.
class CollaborationsManagerTest : public ServiceTest {
protected:
    void SetUp() override {
        // The base goes first: the service, the api and the storage used below come from it.
        ServiceTest::SetUp();
        window.host.activateWindow();
        // A widget has keyboard focus only in the active window, so the focus checks would fail
        // without this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window.host));
        login = uniqueLogin();
        // The answer is not looked at here; a failed registration shows in the sign-in asserted
        // next.
        service->post(QStringLiteral("/registration"), {{"login", login.toStdString()}, {"pass", "secret"}});
        ASSERT_EQ(runTask(api->auth(login, QStringLiteral("secret"))).value("status", ""), "ok");
        MainScreenController::Dependencies deps;
        deps.api = api.get();
        deps.storage = storage;
        // The controller calls this when it needs a stream, and the stored session is read at that
        // moment, so the sign-in above has to come first. The lambda captures the fixture, which
        // must outlive the controller.
        deps.createStream = [this]() -> std::unique_ptr<LiveStream> {
            return std::make_unique<WebSocketService>(
                WebSocketService::ofStoredSession(*storage, config, nullptr));
        };
        deps.rememberedSection = &section;
        controller = std::make_unique<MainScreenController>(std::move(deps));
        runTask(controller->initialize());
        // The connection is started without waiting for its task to end; isConnected tells when
        // the stream is up. A test that began earlier could miss a change made by the other user.
        async::detach(controller->connectWebSocket({}));
        ASSERT_TRUE(waitUntil([&] { return controller->isConnected(); }));
    }
    void TearDown() override {
        // The manager was given a plain pointer to the controller, so it is closed before the
        // controller is disposed of and destroyed. The base comes last, since the controller works
        // with its api and storage.
        window.host.closeAllLayers();
        QCoreApplication::processEvents();
        controller->dispose();
        controller.reset();
        ServiceTest::TearDown();
    }

    // Another user of the service: their login and token.
    std::pair<QString, QString> otherUser() {
        const QString other = uniqueLogin();
        const Json answer = service->registerAndLogin(other, QStringLiteral("secret"));
        return {other, QString::fromStdString(answer.value("token", ""))};
    }
    Json callAs(const QString& token, const QByteArray& method, const QString& path,
                const Json& body = Json()) {
        // Every call made this way is expected to succeed with 200. It is an EXPECT because a
        // gtest ASSERT cannot be used in a function that returns a value.
        const HttpResult r = service->callAs(token, method, path, body);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json();
    }
    CollaborationsManager* open() {
        // The task is detached so that the test can go on while the manager is on screen.
        async::detach(
            showCollaborationsManager(window.host.page(), {controller.get(), api.get(), service->baseUrl()}));
        CollaborationsManager* found = nullptr;
        // Each poll looks the manager up again. If none appears before the wait runs out, the
        // result is null, which callers assert on.
        waitUntil(
            [&] { return (found = window.host.findChild<CollaborationsManager*>()) && found->isVisible(); });
        if (found) {
            // With the first load over, a caller may count rows at once, without a wait of its
            // own.
            waitUntil([&] { return !controller->isLoadingCollaborations(); });
        }
        return found;
    }
    bool waitForToast(const QString& text) {
        // A toast that is already up counts as well. Where the same text may remain from an
        // earlier step, clear the toasts first.
        return waitUntil([&] {
            for (const ToastData& t : window.host.toasts().toasts()) {
                if (t.message == text) {
                    return true;
                }
            }
            return false;
        });
    }
    QStringList toasts() {
        QStringList out;
        for (const ToastData& t : window.host.toasts().toasts()) {
            out << t.message;
        }
        return out;
    }
    void clearToasts() {
        // The list is read afresh on each pass because dismissing changes it; the loop relies on
        // dismiss taking the toast out.
        while (!window.host.toasts().toasts().isEmpty()) {
            window.host.toasts().dismiss(window.host.toasts().toasts().first().id);
        }
    }
    QStringList memberLogins(CollaborationsManager* m) {
        QStringList out;
        // Logins come in the order shown, with a mark on those that can be removed: an owner "ann"
        // with a member "bob" reads as "ann", "bob (x)". isVisibleTo asks about the button within
        // its row, whatever the state of the widgets around the row.
        for (MemberRow* row : memberRows(m)) {
            out << row->member().login +
                       (row->removeButton()->isVisibleTo(row) ? QStringLiteral(" (x)") : QString());
        }
        return out;
    }
    bool detailsShown(CollaborationsManager* m) {
        return waitUntil([&] { return bodyState(m) == QStringLiteral("details"); });
    }
    std::string path(qint64 id, const char* rest = "") {
        // For id 7 and "/leave" this gives "/collaborations/7/leave", the form used both to set up
        // the service's answers and to look up the requests it received.
        return "/collaborations/" + std::to_string(id) + rest;
    }

    OverlayWindow window;
    QString login;
    // The controller keeps a pointer to this, so it is declared before the controller and
    // destroyed after it.
    std::optional<MainSection> section;
    std::unique_ptr<MainScreenController> controller;
    QString clipboard;
    // Copies made through AppClipboard land in the string above instead of the system clipboard,
    // and true reports them as done. The writer is declared after the string it fills, so it goes
    // first.
    AppClipboard::ScopedWriter clipboardWriter{[this](const QString& text) {
        clipboard = text;
        return true;
    }};
};

// The steps build on each other: the collaboration created first is joined again by its code,
// survives the other user's deletion and is opened from the keyboard at the end.
TEST_F(CollaborationsManagerTest, CreatingAndJoiningOpenTheDetailsAndTheStreamKeepsTheListCurrent) {
    CollaborationsManager* m = open();
    ASSERT_TRUE(m);
    EXPECT_TRUE(waitUntil([&] { return bodyState(m) == QStringLiteral("empty"); }))
        << bodyState(m).toStdString();
    EXPECT_EQ(m->controller()->title(), QStringLiteral("Коллаборации"));

    // A refused create says so and leaves the manager where it was.
    answerWith(QStringLiteral("/collaborations"), 400,
               {{"method", "POST"}, {"json", {{"msg", "Имя занято"}}}});
    // The answer is stored for the next dialog, so it has to be set before the action that opens
    // one.
    window.host.testHook().answerNext(QStringLiteral("Команда"));
    m->create();
    ASSERT_TRUE(waitForToast(QStringLiteral("Имя занято")));
    EXPECT_FALSE(m->controller()->selectedId());
    // The canned refusal is withdrawn, so the next create reaches the service's own handling.
    ASSERT_TRUE(service->setSwitches({{"answers", Json::array()}}));

    window.host.testHook().answerNext(QStringLiteral("Команда"));
    QTest::mouseClick(child<QPushButton>(m, "managerCreate"), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(QStringLiteral("Коллаборация «Команда» создана")));
    ASSERT_TRUE(detailsShown(m));
    // A copy, because the details move on to another collaboration while later steps still need
    // this id and token.
    const Collaboration own = m->controller()->details()->collaboration;
    EXPECT_EQ(controller->activeCollaborationId(), own.id) << "the new collaboration is the source";
    EXPECT_EQ(m->controller()->title(), QStringLiteral("Команда"));
    EXPECT_EQ(child<InfoCard>(m, "detailsKey")->value(), own.consumerKey);
    ASSERT_TRUE(own.inviteToken);
    EXPECT_EQ(child<InfoCard>(m, "detailsInvite")->value(),
              service->baseUrl() + QStringLiteral("/join/") + *own.inviteToken);
    EXPECT_EQ(child<AppLabel>(m, "detailsMembersCaption")->text(), QStringLiteral("Участники · 1"));
    EXPECT_EQ(memberLogins(m), QStringList{login});
    EXPECT_EQ(child<QPushButton>(m, "detailsDanger")->text(), QStringLiteral("Удалить коллаборацию"));
    child<InfoCard>(m, "detailsInvite")->copyButton()->click();
    EXPECT_EQ(clipboard, child<InfoCard>(m, "detailsInvite")->value());
    EXPECT_TRUE(waitForToast(QStringLiteral("Ссылка скопирована")));

    // Another user's collaboration, joined by its link with a query after it.
    const auto [other, token] = otherUser();
    const Json theirs =
        callAs(token, "POST", QStringLiteral("/collaborations"), {{"name", "Чужая"}})["collaboration"];
    // For a token "abc" the link ends in "/join/abc?from=chat", and the join has to succeed in
    // spite of the query.
    const QString theirLink = service->baseUrl() + QStringLiteral("/join/") +
                              QString::fromStdString(theirs.value("inviteToken", "")) +
                              QStringLiteral("?from=chat");
    clearToasts();
    window.host.testHook().answerNext(theirLink);
    m->join();
    ASSERT_TRUE(waitForToast(QStringLiteral("Вы присоединились к коллаборации")));
    // Waiting for any details would pass at once on those of the first collaboration, still open
    // from before. The id is what shows that the joined one has loaded.
    ASSERT_TRUE(waitUntil([&] {
        return m->controller()->details() &&
               m->controller()->details()->collaboration.id == theirs.value("id", 0);
    }));
    EXPECT_EQ(controller->activeCollaborationId(), theirs.value("id", 0));
    EXPECT_EQ(child<QPushButton>(m, "detailsDanger")->text(), QStringLiteral("Выйти из коллаборации"));
    EXPECT_FALSE(child<InfoCard>(m, "detailsInvite")->isVisibleTo(m)) << "only the owner hands out invites";
    EXPECT_EQ(memberLogins(m), (QStringList{other, login})) << "a member removes nobody";

    // A bare code of a collaboration the user is in already.
    window.host.testHook().answerNext(QString(QStringLiteral("  ") + *own.inviteToken + QStringLiteral(" ")));
    // The code has two spaces before it and one after, so it is found only if they are trimmed.
    m->join();
    ASSERT_TRUE(waitForToast(QStringLiteral("Вы уже участник этой коллаборации")));
    ASSERT_TRUE(waitUntil([&] {
        return m->controller()->details() && m->controller()->details()->collaboration.id == own.id;
    }));

    // Refusals: an unknown code, and a text without a token.
    for (const auto& [text, failure] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("nope42"), QStringLiteral("Приглашение не найдено")},
             {QStringLiteral("https://example.org/invite/abc"),
              QStringLiteral("Не удалось распознать ссылку-приглашение")}}) {
        // "nope42" can be read as a bare code and is refused as not found; the address has no
        // "/join/" part, so no token can be taken from it. The two cases give different messages.
        window.host.testHook().answerNext(QString(text));
        m->join();
        ASSERT_TRUE(waitForToast(failure));
        EXPECT_EQ(m->controller()->selectedId(), own.id) << "the manager stays where it was";
        // The refused text comes back in the dialog, with the reason on its field.
        QPointer<AppFormDialog> again;
        ASSERT_TRUE(waitUntil([&] {
            again = window.host.findChild<AppFormDialog*>();
            return again && again->isVisible();
        }));
        EXPECT_EQ(again->fields()[0]->text(), text);
        EXPECT_EQ(again->fields()[0]->error(), failure);
        again->cancelButton()->click();
        // The next round looks for the first form dialog in the host, and could pick up this one
        // if it were still closing.
        ASSERT_TRUE(waitUntil([&] { return !again || !again->isVisible(); }));
    }

    // Back to the list; the other user deletes their collaboration and the stream says so.
    child<AppIconAction>(m, "managerBack")->click();
    // The collaboration about to be deleted is made the source, which gives the check for a
    // cleared source something to prove.
    controller->selectSource(theirs.value("id", 0));
    ASSERT_TRUE(waitUntil([&] { return rows(m).size() == 2; }));
    child<QScrollArea>(m, "managerRows")->verticalScrollBar()->setValue(0);
    // The row is picked by id, so the test does not depend on the order of the list.
    CollaborationRow* kept = rows(m)[0]->collaboration().id == own.id ? rows(m)[0] : rows(m)[1];
    kept->setFocus();
    // The deletion goes straight to the service as the other user. Nothing on this side asks for a
    // reload, so the row can go only through the stream.
    callAs(token, "DELETE", QString::fromStdString(path(theirs.value("id", 0))));
    ASSERT_TRUE(waitUntil([&] { return rows(m).size() == 1; }));
    EXPECT_EQ(rows(m)[0], kept) << "the row that stays is the same view";
    EXPECT_TRUE(kept->hasFocus());
    EXPECT_FALSE(controller->activeCollaborationId()) << "a source that is gone is no longer selected";

    // A row opens its details from the keyboard.
    QTest::keyClick(kept, Qt::Key_Return);
    ASSERT_TRUE(detailsShown(m));
    EXPECT_EQ(m->controller()->selectedId(), own.id);
    EXPECT_TRUE(child<AppIconAction>(m, "managerBack")->hasFocus()) << "the focus stays in the dialog";
}

// The user owns one collaboration and is a plain member of another, which covers both meanings of
// the danger button. Each action is first refused by a canned answer and then carried out.
TEST_F(CollaborationsManagerTest, RemovingDeletingAndLeavingWithTheirRefusals) {
    const Collaboration mine = runTask(api->createCollaboration(QStringLiteral("Моя")));
    const auto [member, memberToken] = otherUser();
    callAs(memberToken, "POST", QStringLiteral("/collaborations/join/") + *mine.inviteToken);
    const Json theirs =
        callAs(memberToken, "POST", QStringLiteral("/collaborations"), {{"name", "Их"}})["collaboration"];
    runTask(api->joinCollaboration(QString::fromStdString(theirs.value("inviteToken", ""))));
    // The collaborations were made through the api and by the other user, past the controller, so
    // it has to load them before one can be selected.
    runTask(controller->refreshCollaborations());
    controller->selectSource(mine.id);

    CollaborationsManager* m = open();
    ASSERT_TRUE(m);
    ASSERT_EQ(rows(m).size(), 2);
    async::detach(m->controller()->openDetails(mine.id));
    ASSERT_TRUE(detailsShown(m));
    EXPECT_EQ(memberLogins(m), (QStringList{login, member + QStringLiteral(" (x)")}));
    // Copied out of the row, since a reload may replace the row views. With collaboration 7 and
    // member 3 the path below is "/collaborations/7/members/3".
    const CollaborationMember target = memberRows(m)[1]->member();
    const std::string removal = path(mine.id, "/members/") + std::to_string(target.id);

    // Refused: the error, and no reload of the details.
    answerWith(QString::fromStdString(removal), 403, {{"method", "DELETE"}, {"json", {{"msg", "нет"}}}});
    // The removal itself goes to the member's path, so this count grows only if the details are
    // requested again.
    const size_t loads = received(path(mine.id)).size();
    window.host.testHook().answerNext(true);
    memberRows(m)[1]->removeButton()->click();
    // For a 403 the manager shows its own text and not the service's "нет"; the 500 and 404
    // further down show the service's message.
    ASSERT_TRUE(waitForToast(QStringLiteral("Доступ запрещен")));
    EXPECT_EQ(received(path(mine.id)).size(), loads);
    EXPECT_EQ(memberRows(m).size(), 2);
    EXPECT_FALSE(toasts().contains(member + QStringLiteral(" исключён")));
    ASSERT_TRUE(service->setSwitches({{"answers", Json::array()}}));

    // Done: the details are loaded again before the toast; the source stays.
    window.host.testHook().answerNext(true);
    memberRows(m)[1]->removeButton()->click();
    ASSERT_TRUE(waitForToast(member + QStringLiteral(" исключён")));
    EXPECT_EQ(memberLogins(m), QStringList{login});
    EXPECT_EQ(child<AppLabel>(m, "detailsMembersCaption")->text(), QStringLiteral("Участники · 1"));
    EXPECT_EQ(controller->activeCollaborationId(), mine.id);

    // Deleting: refused, then done.
    answerWith(QString::fromStdString(path(mine.id)), 500,
               {{"method", "DELETE"}, {"json", {{"msg", "Сбой"}}}});
    window.host.testHook().answerNext(true);
    child<QPushButton>(m, "detailsDanger")->click();
    ASSERT_TRUE(waitForToast(QStringLiteral("Сбой")));
    EXPECT_EQ(m->controller()->selectedId(), mine.id);
    EXPECT_FALSE(toasts().contains(QStringLiteral("Коллаборация удалена")));
    ASSERT_TRUE(service->setSwitches({{"answers", Json::array()}}));
    window.host.testHook().answerNext(true);
    child<QPushButton>(m, "detailsDanger")->click();
    ASSERT_TRUE(waitForToast(QStringLiteral("Коллаборация удалена")));
    EXPECT_FALSE(m->controller()->selectedId());
    EXPECT_FALSE(controller->activeCollaborationId());
    ASSERT_TRUE(waitUntil([&] { return rows(m).size() == 1; }));

    // Leaving the other user's collaboration: a cancelled question, a refusal, then done.
    async::detach(m->controller()->openDetails(theirs.value("id", 0)));
    ASSERT_TRUE(detailsShown(m));
    const std::string leave = path(theirs.value("id", 0), "/leave");
    window.host.testHook().answerNext(false);
    child<QPushButton>(m, "detailsDanger")->click();
    // A request wrongly started by the click gets its chance to go out, so the empty record that
    // follows means something.
    test::processPendingEvents();
    EXPECT_TRUE(received(leave).empty());
    answerWith(QString::fromStdString(leave), 404, {{"method", "POST"}, {"json", {{"msg", "Не найдено"}}}});
    window.host.testHook().answerNext(true);
    child<QPushButton>(m, "detailsDanger")->click();
    ASSERT_TRUE(waitForToast(QStringLiteral("Не найдено")));
    EXPECT_TRUE(m->controller()->selectedId());
    ASSERT_TRUE(service->setSwitches({{"answers", Json::array()}}));
    window.host.testHook().answerNext(true);
    child<QPushButton>(m, "detailsDanger")->click();
    ASSERT_TRUE(waitForToast(QStringLiteral("Вы вышли из коллаборации")));
    EXPECT_FALSE(m->controller()->selectedId());
    // One collaboration was deleted and the other left, so nothing remains to list.
    ASSERT_TRUE(waitUntil([&] { return bodyState(m) == QStringLiteral("empty"); }));
}

TEST_F(CollaborationsManagerTest, LateAnswersReachNeitherAClosedManagerNorAnotherCollaboration) {
    const Collaboration first = runTask(api->createCollaboration(QStringLiteral("Первая")));
    const Collaboration second = runTask(api->createCollaboration(QStringLiteral("Вторая")));
    runTask(controller->refreshCollaborations());
    // The pointer turns null when the manager is destroyed, which is how the test knows that it is
    // really gone.
    QPointer<CollaborationsManager> m = open();
    ASSERT_TRUE(m);

    // The first details are slow; the user goes back and opens the second.
    ASSERT_TRUE(service->setSwitches({{"slowHead", {{"ms", 600}, {"path", path(first.id)}}}}));
    // Set up before the first request, so the counts below start from zero: 1 is the answer
    // overtaken by the second collaboration, 2 the one that outlives its manager.
    test::FinishedReplies replies(network);
    async::detach(m->controller()->openDetails(first.id));
    // Checked without a wait: the loading state is set before openDetails first gives way to the
    // event loop. The name is not known yet, hence the general title.
    EXPECT_EQ(bodyState(m), QStringLiteral("loading"));
    EXPECT_EQ(m->controller()->title(), QStringLiteral("Коллаборация"));
    m->backToList();
    async::detach(m->controller()->openDetails(second.id));
    ASSERT_TRUE(detailsShown(m));
    // Only after the slow reply has finished and its events have run does the next check prove
    // that the reply was ignored.
    ASSERT_TRUE(waitUntil([&] { return replies.count(path(first.id)) == 1; }));
    test::processPendingEvents();
    EXPECT_EQ(m->controller()->details()->collaboration.id, second.id) << "the late answer is dropped";

    // Closed while the details load and while a delete runs: nothing is touched, no toast.
    async::detach(m->controller()->openDetails(first.id));
    // Answers for the first collaboration are still held back for 600 ms, so the manager closes
    // while its request is under way.
    m->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m.isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return replies.count(path(first.id)) == 2; }));
    test::processPendingEvents();
    m = open();
    ASSERT_TRUE(m);
    async::detach(m->controller()->openDetails(second.id));
    ASSERT_TRUE(detailsShown(m));
    // Only the DELETE is held back now. That leaves time to close the manager after the service
    // has received the request and before it answers.
    ASSERT_TRUE(
        service->setSwitches({{"slowHead", {{"ms", 600}, {"path", path(second.id)}, {"method", "DELETE"}}}}));
    // The last check expects no toasts at all, so those of earlier steps must not count.
    clearToasts();
    window.host.testHook().answerNext(true);
    child<QPushButton>(m, "detailsDanger")->click();
    // Closing before the request has arrived would test a delete that was never sent. The record
    // is checked for being empty before its last entry is read.
    ASSERT_TRUE(waitUntil([&] {
        return !received(path(second.id)).empty() &&
               received(path(second.id)).back().value("method", "") == "DELETE";
    }));
    window.host.closeAllLayers();
    ASSERT_TRUE(waitUntil([&] { return m.isNull(); }));
    // The delete ends with a reload of the list, asked for once the DELETE is answered; the test
    // lets that reload land so no request is left running when the service goes.
    const auto reloadedAfterTheDelete = [&] {
        // The requests are walked in the order they were received, so a list load counts only
        // after the DELETE: GET, DELETE gives false, and GET, DELETE, GET gives true.
        bool deleted = false;
        for (const Json& r : service->requests()) {
            deleted =
                deleted || (r.value("path", "") == path(second.id) && r.value("method", "") == "DELETE");
            if (deleted && r.value("path", "") == "/collaborations" && r.value("method", "") == "GET") {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(reloadedAfterTheDelete));
    // The record shows that the reload was asked for, not that it was answered; the list shrinking
    // from two to one shows that.
    ASSERT_TRUE(waitUntil([&] { return controller->collaborations().size() == 1; }));
    test::processPendingEvents();
    EXPECT_EQ(controller->collaborations().size(), 1) << "the delete completes in the controller";
    EXPECT_TRUE(toasts().isEmpty());
}

} // namespace
