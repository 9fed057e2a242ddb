// The console's collaborations: loading the list, joining, creating, leaving, deleting and
// removing members, and which one is the selected source afterwards.
#include "controllers/console_collaborations.h"

#include "controllers/main_screen_fixture.h"
#include "models/text_form.h"
#include "platform/async/turn_coalescer.h"
#include "services/console/api_exceptions.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The collaborations over the scripted service, told through a coalescer as the owner's are.
class CollaborationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend->collaborations = {collaboration(7, QStringLiteral("K7")),
                                   collaboration(8, QStringLiteral("K8"))};
        // Every test starts with both collaborations loaded and 7 selected. The final settle
        // discards the notifications this caused.
        runTask(collaborations->refresh());
        collaborations->select(7);
        settle();
    }

    // Returns the notifications since the last call and resets the count. The second pass handles
    // events that were only posted during the first.
    int settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return std::exchange(notifications, 0);
    }
    // Settles once before the action, so that requests still pending from earlier steps are not
    // counted as its own.
    template <typename Action> int notificationsOf(Action&& action) {
        settle();
        action();
        return settle();
    }

    std::shared_ptr<FakeServices> backend = std::make_shared<FakeServices>();
    QObject context;
    int notifications = 0;
    // The members it uses are declared above it and the collaborations that call it below, so on
    // destruction nobody calls a coalescer that is already gone.
    async::TurnCoalescer coalescer{&context, [this] { ++notifications; }};
    std::unique_ptr<ConsoleCollaborations> collaborations =
        std::make_unique<ConsoleCollaborations>(&backend->api, [this] { coalescer.request(); });
};

TEST_F(CollaborationsTest, LoadsNotifyAtTheStartAndTheEndUnlessSilent) {
    // The closed gate splits the load in two, so the notification at the start and the one at the
    // end are counted apart. With the gate open they could fall into one turn and be merged.
    backend->loadGate.open = false;
    auto loading = collaborations->refresh();
    EXPECT_TRUE(collaborations->isLoading());
    EXPECT_EQ(settle(), 1);
    backend->loadGate.release();
    runTask(std::move(loading));
    EXPECT_FALSE(collaborations->isLoading());
    EXPECT_EQ(settle(), 1);

    EXPECT_EQ(notificationsOf([&] { runTask(collaborations->refresh(true)); }), 1);
}

TEST_F(CollaborationsTest, AFailedLoadKeepsTheListAndTheSelection) {
    backend->collaborationsFailure = std::make_exception_ptr(ApiException(QStringLiteral("Ошибка 500")));
    // The scripted list is emptied as well, so a failed load that still replaced the list would
    // show up as a size of 0.
    backend->collaborations.clear();
    // A silent load that fails tells nobody, although the error text is kept and can be read.
    EXPECT_EQ(notificationsOf([&] { runTask(collaborations->refresh(true)); }), 0);
    EXPECT_EQ(collaborations->list().size(), 2);
    EXPECT_EQ(collaborations->activeId(), 7);
    EXPECT_EQ(collaborations->error(), QStringLiteral("Ошибка 500"));

    backend->collaborationsFailure =
        std::make_exception_ptr(JsonTypeError("Некорректные данные коллаборации"));
    // The same failure without silence is told. The error here is of another type than the API's
    // own, and its text has to reach error() just the same.
    EXPECT_EQ(notificationsOf([&] { runTask(collaborations->refresh()); }), 1);
    EXPECT_EQ(collaborations->error(), QStringLiteral("Некорректные данные коллаборации"));
    EXPECT_FALSE(collaborations->isLoading());
    EXPECT_EQ(collaborations->list().size(), 2);

    backend->collaborationsFailure = nullptr;
    backend->collaborations = {collaboration(7, QStringLiteral("K7"))};
    runTask(collaborations->refresh(true));
    // A successful load clears the error, even a silent one.
    EXPECT_EQ(collaborations->error(), std::nullopt);
}

TEST_F(CollaborationsTest, JoiningReadsTheTokenAndSelectsTheJoinedOne) {
    struct Case {
        const char* input;
        std::optional<const char*> sent;
    };
    // Accepted are a link with join before the token, whose query is dropped, and a bare token,
    // whose spaces are trimmed. Refused are another path, a plain a/b, dots alone and blanks.
    const Case cases[] = {
        {"https://api.velmora.app/join/abc?ref=1", "abc"},    {" code42 ", "code42"}, {"a/b", std::nullopt},
        {"https://api.velmora.app/invite/abc", std::nullopt}, {"..", std::nullopt},   {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        backend->calls.clear();
        if (c.sent) {
            runTask(collaborations->joinByInvite(QString::fromUtf8(c.input)));
            EXPECT_EQ(backend->calls, QStringList{QStringLiteral("join ") + QString::fromUtf8(*c.sent)});
        } else {
            // Written out instead of EXPECT_THROW because the text of the exception is checked
            // too.
            try {
                runTask(collaborations->joinByInvite(QString::fromUtf8(c.input)));
                ADD_FAILURE() << c.input << " was accepted";
            } catch (const ApiException& e) {
                EXPECT_EQ(e.text(), QStringLiteral("Не удалось распознать ссылку-приглашение"));
            }
            // No recorded call means that the input was refused before anything was sent.
            EXPECT_TRUE(backend->calls.isEmpty()) << c.input;
        }
    }

    struct Answer {
        Json answer;
        std::optional<qint64> selected;
    };
    // Only a numeric id of a collaboration moves the selection, as 8 does. The string "8" and an
    // answer without an id leave it at 7.
    const Answer answers[] = {{{{"collaborationId", 8}}, 8},
                              {{{"collaborationId", 7.9}}, 7},
                              {{{"collaborationId", "8"}}, 7},
                              {{{"alreadyMember", true}}, 7}};
    for (const auto& a : answers) {
        // Set back before each answer, since the first one moves the selection to 8 and the next
        // would otherwise start from there.
        collaborations->select(7);
        backend->joinAnswer = a.answer;
        const Json answer = runTask(collaborations->joinByInvite(QStringLiteral("abc")));
        EXPECT_EQ(answer, a.answer);
        EXPECT_EQ(collaborations->activeId(), a.selected) << a.answer.dump();
    }
}

TEST_F(CollaborationsTest, AFailedCallChangesNothing) {
    backend->callFailure = std::make_exception_ptr(AuthException(QStringLiteral("Сессия истекла")));
    // Remembered so that the test can show that a failed call does not lead to a reload of the
    // list.
    const int loads = backend->collaborationLoads;
    EXPECT_THROW(runTask(collaborations->joinByInvite(QStringLiteral("abc"))), AuthException);
    EXPECT_THROW(runTask(collaborations->leave(7)), AuthException);
    EXPECT_EQ(collaborations->activeId(), 7);
    EXPECT_EQ(backend->collaborationLoads, loads);
}

TEST_F(CollaborationsTest, CreatingLeavingDeletingAndRemoving) {
    const Collaboration created = runTask(collaborations->create(QStringLiteral("New")));
    // The scripted service gives the new collaboration the id 50; the list grows from the two of
    // the setup to three, and the new one is selected.
    EXPECT_EQ(created.id, 50);
    EXPECT_EQ(collaborations->activeId(), 50);
    EXPECT_EQ(collaborations->list().size(), 3);
    EXPECT_EQ(collaborations->active()->consumerKey, QStringLiteral("ck_new"));

    // Leaving another collaboration keeps the selection; leaving the selected one returns home.
    runTask(collaborations->leave(8));
    EXPECT_EQ(collaborations->activeId(), 50);
    runTask(collaborations->remove(50));
    EXPECT_EQ(collaborations->activeId(), std::nullopt);

    collaborations->select(7);
    runTask(collaborations->removeMember(7, 12));
    EXPECT_EQ(collaborations->activeId(), 7);
    // The selection goes even when the reload after leaving fails.
    backend->collaborationsFailure = std::make_exception_ptr(ApiException(QStringLiteral("Ошибка 502")));
    // One notification although the reload failed silently or not: dropping the selection is a
    // change of its own that the screen has to hear about.
    EXPECT_EQ(notificationsOf([&] { runTask(collaborations->leave(7)); }), 1);
    EXPECT_EQ(collaborations->activeId(), std::nullopt);
    // Compares the whole sequence, so an extra, missing or reordered call fails the test too.
    EXPECT_EQ(backend->calls, (QStringList{"create New", "leave 8", "delete 50", "remove 7 12", "leave 7"}));
}

TEST_F(CollaborationsTest, TheOwnerMayGoWhileACallWaits) {
    backend->loadGate.open = false;
    auto loading = collaborations->refresh();
    auto keep = backend;
    // Destroys the collaborations while their load waits at the gate. The task is held by the
    // test, so it can still be resumed and must end without touching the destroyed object.
    collaborations.reset();
    keep->loadGate.release();
    runTask(std::move(loading));
    // The one notification is that of the start; the end of the load adds none once the owner is
    // gone.
    EXPECT_EQ(settle(), 1);
}

} // namespace
