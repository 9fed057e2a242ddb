// The collaboration calls of the service client against the local service: a collaboration's
// life between an owner and a member, the refusals, the paths sent and unreadable answers.
#include "service_fixture.h"

#include "models/text_form.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// The helpers let a test switch between users on one client. Accounts are made directly on the
// service, and signIn replaces whoever was signed in before.
class CollaborationsApiTest : public ServiceTest {
protected:
    QString account() {
        const QString login = uniqueLogin();
        EXPECT_EQ(
            service
                ->post(QStringLiteral("/registration"), {{"login", login.toStdString()}, {"pass", "secret"}})
                .status,
            200);
        return login;
    }
    void signIn(const QString& login) {
        // Cleared first so that nothing of the previous user is mixed into the new session. A
        // failed ASSERT here leaves only this helper, not the test that called it.
        runTask(storage->clearAuthData());
        ASSERT_EQ(outcomeOf(api->auth(login, QStringLiteral("secret"))).kind, Outcome::Ok);
    }
    // Describes the newest request on record, so it must be read right after the call it checks.
    // At least one request has to exist, as back() needs a non-empty list.
    std::string lastRawPath() { return service->requests().back().value("rawPath", ""); }
};

TEST_F(CollaborationsApiTest, OwnerAndMemberThroughALife) {
    const QString owner = account();
    const QString member = account();
    signIn(owner);
    EXPECT_TRUE(runTask(api->getCollaborations()).isEmpty());

    const Collaboration created = runTask(api->createCollaboration(QStringLiteral("Команда «Альфа»")));
    EXPECT_EQ(created.name, QStringLiteral("Команда «Альфа»"));
    EXPECT_TRUE(created.isOwner);
    // The owner counts as a member, so a new collaboration starts at 1 and reaches 2 when the
    // other user joins.
    EXPECT_EQ(created.membersCount, 1);
    ASSERT_TRUE(created.inviteToken && !created.inviteToken->isEmpty());
    EXPECT_TRUE(created.consumerKey.startsWith(QStringLiteral("ck_")));
    EXPECT_EQ(received("/collaborations").back().value("body", ""), R"({"name":"Команда «Альфа»"})");
    EXPECT_EQ(runTask(api->getCollaborations()), QList<Collaboration>{created});

    signIn(member);
    const QString link = *created.inviteLink(service->baseUrl());
    // The token is cut out of a whole link, with a query added as a mail program might do; the
    // query must not end up in the token.
    const Json joined = runTask(
        api->joinCollaboration(*Collaboration::tokenFromInput(QString(link + QStringLiteral("?from=mail")))));
    // The defaults are the opposite of what is expected, true here and false for the second join,
    // so a missing field fails in both checks.
    EXPECT_EQ(joined.value("alreadyMember", true), false);
    EXPECT_EQ(joined.value("collaborationId", 0), created.id);
    EXPECT_EQ(runTask(api->joinCollaboration(*created.inviteToken)).value("alreadyMember", false), true);
    const QList<Collaboration> seen = runTask(api->getCollaborations());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_FALSE(seen[0].isOwner);
    EXPECT_EQ(seen[0].membersCount, 2);
    EXPECT_EQ(seen[0].consumerKey, created.consumerKey);

    const CollaborationDetails details = runTask(api->getCollaboration(created.id));
    EXPECT_EQ(lastRawPath(), "/collaborations/" + std::to_string(created.id));
    // Both members are indexed below, so the test stops if one is missing. The owner is expected
    // first.
    ASSERT_EQ(details.members.size(), 2);
    EXPECT_TRUE(details.members[0].isOwner);
    EXPECT_EQ(details.members[1].login, member);
    EXPECT_FALSE(details.members[1].isOwner);

    // Only the owner deletes and removes.
    const Outcome refused = outcomeOf(api->deleteCollaboration(created.id));
    EXPECT_EQ(refused.kind, Outcome::Auth);
    EXPECT_EQ(refused.text, QStringLiteral("Доступ запрещен"));
    ASSERT_EQ(outcomeOf(api->leaveCollaboration(created.id)).kind, Outcome::Ok);
    EXPECT_EQ(lastRawPath(), "/collaborations/" + std::to_string(created.id) + "/leave");
    EXPECT_TRUE(runTask(api->getCollaborations()).isEmpty());

    // Still signed in as the member, who joins again so that the owner has someone to remove.
    runTask(api->joinCollaboration(*created.inviteToken));
    signIn(owner);
    // The member id was read before the member left and joined again, so the test also relies on
    // it staying the same across that.
    ASSERT_EQ(outcomeOf(api->removeCollaborationMember(created.id, details.members[1].id)).kind, Outcome::Ok);
    EXPECT_EQ(lastRawPath(), "/collaborations/" + std::to_string(created.id) + "/members/" +
                                 std::to_string(details.members[1].id));
    EXPECT_EQ(runTask(api->getCollaboration(created.id)).members.size(), 1);
    ASSERT_EQ(outcomeOf(api->deleteCollaboration(created.id)).kind, Outcome::Ok);
    EXPECT_EQ(service->requests().back().value("method", ""), "DELETE");
    EXPECT_TRUE(runTask(api->getCollaborations()).isEmpty());

    // A deleted collaboration is reported with the service's own text as Api, unlike the forbidden
    // delete above, which is Auth with a fixed text.
    const Outcome gone = outcomeOf(api->getCollaboration(created.id));
    EXPECT_EQ(gone.kind, Outcome::Api);
    EXPECT_EQ(gone.text, QStringLiteral("Совместный доступ не найден"));
}

TEST_F(CollaborationsApiTest, InviteTokensTravelAsOneEncodedSegment) {
    signIn(account());
    struct Case {
        const char* token;
        const char* rawPath;
    };
    // Reserved characters are escaped: "+" becomes %2B, "%" becomes %25 and a space %20. Letters
    // outside ASCII go byte by byte in UTF-8, so "к" is %D0%BA. The marks !*'()~. stay as they
    // are.
    const Case cases[] = {
        {"Ab-9_x", "/collaborations/join/Ab-9_x"},
        {"a+b%c", "/collaborations/join/a%2Bb%25c"},
        {"../collaborations", "/collaborations/join/..%2Fcollaborations"},
        {"x?y#z w", "/collaborations/join/x%3Fy%23z%20w"},
        {"ключ!*'()~.", "/collaborations/join/%D0%BA%D0%BB%D1%8E%D1%87!*'()~."},
    };
    for (const auto& c : cases) {
        const Outcome out = outcomeOf(api->joinCollaboration(QString::fromUtf8(c.token)));
        EXPECT_EQ(out.kind, Outcome::Api) << c.token;
        // This text shows that the request reached the join call with an unknown token; a path
        // that had slipped to another endpoint would answer differently.
        EXPECT_EQ(out.text, QStringLiteral("Приглашение не найдено")) << c.token;
        EXPECT_EQ(service->requests().back().value("method", ""), "POST");
        EXPECT_EQ(lastRawPath(), c.rawPath);
        EXPECT_EQ(service->requests().back().value("bodyLength", -1), 0);
    }
    // A token of dots would be resolved into another endpoint: nothing is sent.
    ASSERT_EQ(service->post(QStringLiteral("/__test/reset-requests"), Json::object()).status, 200);
    for (const char* dots : {".", "..", ""}) {
        const Outcome out = outcomeOf(api->joinCollaboration(QString::fromLatin1(dots)));
        EXPECT_EQ(out.text, QStringLiteral("Не удалось распознать ссылку-приглашение"));
    }
    EXPECT_TRUE(service->requests().empty());
}

TEST_F(CollaborationsApiTest, AnswersOfOtherShapes) {
    signIn(account());
    const QString list = QStringLiteral("/collaborations");
    struct Case {
        Json answer;
        int count;
    };
    // The list call is lenient about its frame: an object, a text or a missing field in place of
    // the list counts as no collaborations. Inside a list, whatever is not an object is skipped,
    // so one of the four elements remains.
    const Case readable[] = {
        {{{"collaborations", {{"id", 1}}}}, 0},
        {{{"collaborations", "x"}}, 0},
        {{{"other", 1}}, 0},
        {{{"collaborations", Json::array({{{"id", 1}}, "text", 5, nullptr})}}, 1},
    };
    for (const auto& c : readable) {
        answerWith(list, 200, {{"json", c.answer}});
        EXPECT_EQ(runTask(api->getCollaborations()).size(), c.count) << c.answer.dump();
    }

    // One unreadable element fails the whole list, not as a service error.
    answerWith(
        list, 200,
        {{"json", {{"collaborations", Json::array({{{"id", 1}}, {{"id", 2}, {"membersCount", "3"}}})}}}});
    // The first element is fine, but the second has its count as the text "3". It is an object, so
    // it is not skipped, and the failure names the field.
    const Outcome bad = outcomeOf(api->getCollaborations());
    EXPECT_EQ(bad.kind, Outcome::Other);
    EXPECT_TRUE(bad.text.contains(QStringLiteral("membersCount"))) << bad.text.toStdString();

    // Calls that return a single collaboration have no empty result to fall back on, so a missing
    // or non-object one is a failure of kind Format. Creating posts to the same path as the list,
    // hence the shared answer.
    for (const Json& answer : {Json{{"status", "ok"}}, Json{{"collaboration", "x"}}}) {
        answerWith(list, 200, {{"json", answer}});
        EXPECT_EQ(outcomeOf(api->createCollaboration(QStringLiteral("n"))).kind, Outcome::Format);
        answerWith(QStringLiteral("/collaborations/4"), 200, {{"json", answer}});
        EXPECT_EQ(outcomeOf(api->getCollaboration(4)).kind, Outcome::Format);
    }

    answerWith(list, 500, {{"json", Json::object()}});
    const Outcome failed = outcomeOf(api->getCollaborations());
    EXPECT_EQ(failed.kind, Outcome::Api);
    EXPECT_EQ(failed.text, QStringLiteral("Ошибка 500"));

    // The scripted 500 would otherwise still answer. With it gone and the storage cleared, the
    // service itself refuses the call, and the refusal must not pass for an empty list.
    ASSERT_EQ(service->post(QStringLiteral("/__test/reset-switches"), Json::object()).status, 200);
    runTask(storage->clearAuthData());
    EXPECT_EQ(outcomeOf(api->getCollaborations()).kind, Outcome::Auth);
}

} // namespace
