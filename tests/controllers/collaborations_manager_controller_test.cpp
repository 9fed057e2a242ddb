// The collaborations manager's state over the scripted service, without a widget: what its body
// shows, the details of the collaboration opened (a late answer for another one is dropped), who
// may be removed, and leaving, deleting and removing through the main-screen controller.
#include "controllers/collaborations_manager_controller.h"

#include "controllers/main_screen_fixture.h"

#include <map>

using namespace velmora;
using namespace velmora::test;

namespace {

using Body = CollaborationsManagerController::Body;

// Details with members, each held back until the test lets it through.
class DetailsApi : public FakeApi {
public:
    using FakeApi::FakeApi;
    QCoro::Task<CollaborationDetails> getCollaboration(qint64 id) override {
        // Counted before the gate, so a test can tell that a load has started while its answer is
        // still held back.
        ++loads[id];
        // The map creates a gate at the first use of an id, and one that no test has closed lets
        // the call through. References into a std::map survive later insertions, so a waiting load
        // is not disturbed by loads of other ids.
        co_await gates[id].pass();
        // Looked up only after the gate, so details changed or erased while a load waits decide
        // how that load ends.
        if (!details.contains(id)) {
            throw std::runtime_error("no such collaboration");
        }
        // A copy: co_return of a reference moves out of it, and a later load would find it empty.
        co_return CollaborationDetails(details.at(id));
    }
    std::map<qint64, Gate> gates;
    std::map<qint64, CollaborationDetails> details;
    std::map<qint64, int> loads;
};

class ManagerControllerTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        Collaboration mine = collaboration(7, QStringLiteral("K7"), QStringLiteral("Моя"));
        // Collaboration 7 belongs to the user and has an invite token, 8 has neither. Tests pick
        // between them to see the owner's side and the member's side.
        mine.isOwner = true;
        mine.inviteToken = QStringLiteral("tok");
        const Collaboration theirs = collaboration(8, QStringLiteral("K8"), QStringLiteral("Их"));
        backend->collaborations = {mine, theirs};
        api = std::make_unique<DetailsApi>(*backend, backend->storage);
        // The three members cover the cases of removal: the owner, an ordinary member with id 4,
        // and one with id 0, which counts as having no id.
        api->details[7] = {mine,
                           {CollaborationMember{1, QStringLiteral("me"), true},
                            CollaborationMember{4, QStringLiteral("ann"), false},
                            CollaborationMember{0, QStringLiteral("ghost"), false}}};
        api->details[8] = {theirs, {CollaborationMember{2, QStringLiteral("owner"), true}}};
        manager =
            std::make_unique<CollaborationsManagerController>(CollaborationsManagerController::Dependencies{
                controller.get(), api.get(), QStringLiteral("https://h")});
        // The manager is both sender and context, so the connection ends together with it.
        QObject::connect(manager.get(), &CollaborationsManagerController::changed, manager.get(),
                         [this] { ++changes; });
    }

    // Declared before the manager, which keeps a raw pointer to it, so the manager is destroyed
    // first.
    std::unique_ptr<DetailsApi> api;
    std::unique_ptr<CollaborationsManagerController> manager;
    int changes = 0;
};

TEST_F(ManagerControllerTest, TheListBodyFollowsTheMainControllersList) {
    EXPECT_EQ(manager->title(), QStringLiteral("Коллаборации"));
    EXPECT_EQ(manager->body(), Body::listEmpty) << "nothing loaded yet";
    // Kept aside because the next line empties the scripted list, which the second half of the
    // test needs again.
    const QList<Collaboration> all = backend->collaborations;
    backend->collaborations.clear();
    backend->collaborationsFailure = std::make_exception_ptr(std::runtime_error("сбой"));
    // The service has an empty list and a failure at once, and the error has to win over the empty
    // body.
    runTask(manager->refreshList());
    EXPECT_EQ(manager->body(), Body::listError);
    EXPECT_TRUE(manager->listError());

    backend->collaborationsFailure = nullptr;
    backend->collaborations = all;
    backend->loadGate.open = false;
    // Set to zero here so that only the second load is counted and the failed one cannot satisfy
    // the check at the end.
    changes = 0;
    auto loaded = std::make_shared<bool>(false);
    // The lambda takes parameters and captures nothing: parameters are copied into the coroutine
    // frame, while captures would vanish with the temporary closure when this statement ends.
    async::detach([](CollaborationsManagerController* m, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await m->refreshList();
        *done = true;
    }(manager.get(), loaded));
    // The load runs up to the closed gate before detach returns, so the loading body is visible
    // without processing events.
    EXPECT_EQ(manager->body(), Body::listLoading);
    backend->loadGate.release();
    ASSERT_TRUE(waitUntil([&] { return *loaded; }));
    EXPECT_EQ(manager->body(), Body::list);
    EXPECT_EQ(manager->collaborations().size(), 2);
    EXPECT_GT(changes, 0) << "the main controller's changes are the manager's";
}

TEST_F(ManagerControllerTest, ALateAnswerForAnotherCollaborationIsDropped) {
    // Holds the answer for 7 back, so that the user can leave it and open 8 before it arrives.
    api->gates[7].open = false;
    async::detach(manager->openDetails(7));
    EXPECT_EQ(manager->selectedId(), 7);
    EXPECT_EQ(manager->body(), Body::detailsLoading);
    EXPECT_EQ(manager->title(), QStringLiteral("Коллаборация"));
    manager->backToList();
    // Going back does not load the list, and this test never refreshed it, so the body is the
    // empty one.
    EXPECT_EQ(manager->body(), Body::listEmpty);
    runTask(manager->openDetails(8));
    EXPECT_EQ(manager->body(), Body::details);
    EXPECT_EQ(manager->title(), QStringLiteral("Их"));
    api->gates[7].release();
    // Gives the released answer the chance to be delivered; without this the check below could
    // pass before the late answer came in.
    processPendingEvents();
    EXPECT_EQ(manager->details()->collaboration.id, 8);
    EXPECT_FALSE(manager->inviteLink()) << "only the owner's collaboration has one";

    // A failed load shows its error, and a reload tries the same collaboration again.
    api->details.erase(8);
    runTask(manager->reloadDetails());
    EXPECT_EQ(manager->body(), Body::detailsError);
    // One load from opening and one from the reload, which shows that the reload remembered the id
    // although it failed.
    EXPECT_EQ(api->loads[8], 2);
}

// Someone joins the open collaboration: the list, reloaded silently on the service's
// announcement, counts them, and the details follow with the new member without a loading page.
// Reloads that leave the count as it was fetch nothing.
TEST_F(ManagerControllerTest, TheOpenDetailsFollowANewMemberCountOfTheList) {
    // The list is loaded before the details so that there is a member count to compare later ones
    // with.
    runTask(manager->refreshList());
    runTask(manager->openDetails(7));
    ASSERT_EQ(manager->details()->members.size(), 3);
    runTask(controller->refreshCollaborations(true));
    // A load started wrongly would be counted while these events are handled, so the unchanged
    // count of 1 means something.
    processPendingEvents();
    EXPECT_EQ(api->loads[7], 1) << "the count did not change";

    // The count in the list and the members in the details are raised together, from three members
    // to four, as they would be after someone joined.
    backend->collaborations[0].membersCount = 4;
    api->details[7].members.append(CollaborationMember{9, QStringLiteral("bob"), false});
    api->gates[7].open = false;
    runTask(controller->refreshCollaborations(true));
    // The counter rises before the closed gate, so reaching 2 means the new load is under way and
    // not yet answered.
    ASSERT_TRUE(waitUntil([&] { return api->loads[7] == 2; }));
    EXPECT_EQ(manager->body(), Body::details) << "the old details stay while the new ones load";
    api->gates[7].release();
    ASSERT_TRUE(waitUntil([&] { return manager->details()->members.size() == 4; }));
    EXPECT_EQ(manager->details()->members.last().login, QStringLiteral("bob"));

    // A quiet reload that fails keeps what is shown.
    backend->collaborations[0].membersCount = 5;
    // Without an entry the scripted call throws, which makes the reload triggered by the count of
    // 5 fail.
    api->details.erase(7);
    runTask(controller->refreshCollaborations(true));
    ASSERT_TRUE(waitUntil([&] { return api->loads[7] == 3; }));
    // The counter rises before the failure is delivered, so the events are handled first and the
    // body is checked after the error had its effect.
    processPendingEvents();
    EXPECT_EQ(manager->body(), Body::details);
    EXPECT_EQ(manager->details()->members.size(), 4);
}

TEST_F(ManagerControllerTest, OnlyTheOwnerRemovesAndOnlyMembersWithAnId) {
    runTask(manager->openDetails(7));
    EXPECT_EQ(manager->inviteLink(), QStringLiteral("https://h/join/tok"));
    // Refers into the details of 7, so it is not used any more once the details of 8 are opened.
    const QList<CollaborationMember>& members = manager->details()->members;
    EXPECT_FALSE(manager->canRemove(members[0])) << "the owner";
    EXPECT_TRUE(manager->canRemove(members[1]));
    EXPECT_FALSE(manager->canRemove(members[2])) << "no id";
    runTask(manager->openDetails(8));
    // A made-up member with a valid id who is not an owner, so the only reason left to refuse is
    // that the user does not own this collaboration.
    EXPECT_FALSE(manager->canRemove(CollaborationMember{5, QStringLiteral("x"), false})) << "not the owner";
}

TEST_F(ManagerControllerTest, ChangesGoThroughTheMainControllerAndRefusalsChangeNothing) {
    runTask(manager->openDetails(7));
    runTask(manager->removeMember(manager->details()->members[1]));
    // The recorded call reads as collaboration 7, member 4, so it also shows that the id of the
    // right member was sent.
    EXPECT_TRUE(backend->calls.contains(QStringLiteral("remove 7 4")));
    EXPECT_EQ(api->loads[7], 2) << "the details are loaded again";
    EXPECT_EQ(manager->body(), Body::details);

    runTask(manager->openDetails(8));
    backend->callFailure = std::make_exception_ptr(std::runtime_error("нет"));
    // The error passes through to the caller, and the selection is cleared only after a success,
    // so the user can try again from the same page.
    EXPECT_THROW(runTask(manager->leaveOrDeleteSelected(false)), std::runtime_error);
    EXPECT_EQ(manager->selectedId(), 8) << "a refusal stays where it was";
    backend->callFailure = nullptr;
    runTask(manager->leaveOrDeleteSelected(false));
    EXPECT_TRUE(backend->calls.contains(QStringLiteral("leave 8")));
    EXPECT_FALSE(manager->selectedId());

    runTask(manager->openDetails(7));
    // The argument chooses the call: true deletes the collaboration, false in the steps above
    // leaves it. Both end with nothing selected.
    runTask(manager->leaveOrDeleteSelected(true));
    EXPECT_TRUE(backend->calls.contains(QStringLiteral("delete 7")));
    EXPECT_FALSE(manager->selectedId());
}

} // namespace
