// The credentials of the projects file on a machine whose keyring fails: what is stored keeps its
// form until a run has a key the keyring keeps, nothing is written in the clear that was not, and
// the user hears of it once.

#include "services/storage/credential_protector.h"
#include "support/storage_fixture.h"

using namespace velmora;
using velmora::test::FakeSecureStore;
using velmora::test::runTask;

namespace {

const QString kFile = QStringLiteral("api_docs_projects.json");
const QString kKeySecret = QString::fromLatin1(CredentialProtector::kKeySecret);

// Puts a secret at two depths, a bearer token on the project and a basic password on its only
// request, so a check on both shows that nested credentials are treated like the outer ones. An
// empty token or password stands for no credential to protect.
Json project(const char* id, const char* token, const char* password = "") {
    return Json{
        {"schemaVersion", 1},
        {"id", id},
        {"name", id},
        {"authConfig", {{"type", "bearer"}, {"token", token}}},
        {"requests", Json::array({Json{
                         {"id", "r1"},
                         {"name", "Login"},
                         {"authConfig", {{"type", "basic"}, {"username", "u"}, {"password", password}}}}})}};
}

std::string tokenOf(const Json& p) {
    return p["authConfig"]["token"].get<std::string>();
}
std::string passwordOf(const Json& p) {
    return p["requests"][0]["authConfig"]["password"].get<std::string>();
}

class CredentialsWithoutKeyringTest : public velmora::test::StorageTest {
protected:
    // The callback is set before the base SetUp runs, so a notice raised as early as that is
    // already collected.
    void SetUp() override {
        secretNotice = [this](const QString& text) { notices << text; };
        StorageTest::SetUp();
    }
    // Waits for pending file work after the list arrives, because a load can itself rewrite the
    // file: the first test reads sealed bytes from disk straight after a load, with no save
    // between.
    std::vector<Json> load() {
        auto list = runTask(storage->getApiDocumentationProjectsJson());
        files->finishPendingWork();
        return list;
    }
    // Pending work is finished before returning, so fileBytes sees the result of this save and a
    // restart can't overtake it.
    void save(std::vector<Json> list) {
        runTask(storage->saveApiDocumentationProjectsJson(std::move(list)));
        files->finishPendingWork();
    }
    QStringList notices;
};

// Each entry's text goes to SCOPED_TRACE, so a failed check inside the loops names the keyring
// mode it happened under.
const std::vector<std::pair<const char*, FakeSecureStore::Mode>> kFailingKeyrings = {
    {"unavailable", FakeSecureStore::Mode::Unavailable},
    {"refuses writes", FakeSecureStore::Mode::RefusesWrites},
    {"loses writes", FakeSecureStore::Mode::LosesWrites},
};

TEST_F(CredentialsWithoutKeyringTest, PlainCredentialsOfAnEarlierFileSurviveRestartsUntilAKeyIsKept) {
    for (const auto& [name, mode] : kFailingKeyrings) {
        SCOPED_TRACE(name);
        // One fixture serves all the modes, so the keyring is emptied and its mode switched before
        // restart, and the new run meets only this round's state.
        secure.values.clear();
        secure.mode = mode;
        notices.clear();
        restart();
        const QByteArray earlier =
            QByteArray::fromStdString(writeJson(Json::array({project("p1", "tok-PLAIN", "pw-PLAIN")})));
        // Written straight to disk, past the storage service, which is how unprotected values get
        // into the file at all.
        putFile(kFile, earlier);

        // Two runs without a working keyring, each editing the list: the stored values stay as they
        // were, so the next run still sends them.
        for (int run = 0; run < 2; ++run) {
            const auto list = load();
            // Run 0 finds p1 alone and saves p1 with p2; run 1 finds those two and saves p1 with
            // p3. The added projects have empty tokens, so the only secrets in play are the old
            // plain ones.
            ASSERT_EQ(list.size(), run == 0 ? 1u : 2u);
            EXPECT_EQ(tokenOf(list[0]), "tok-PLAIN");
            EXPECT_EQ(passwordOf(list[0]), "pw-PLAIN");
            save({list[0], project(run == 0 ? "p2" : "p3", "")});
            const QByteArray bytes = fileBytes(kFile);
            EXPECT_TRUE(bytes.contains("tok-PLAIN") && bytes.contains("pw-PLAIN")) << bytes.toStdString();
            // A value sealed now would depend on a key that is gone after the restart, so no
            // protected prefix may appear yet.
            EXPECT_FALSE(bytes.contains(CredentialProtector::kPrefix)) << bytes.toStdString();
            restart();
        }

        // A keyring that works again: the values are sealed under a key it keeps.
        secure.mode = FakeSecureStore::Mode::Works;
        restart();
        EXPECT_EQ(tokenOf(load()[0]), "tok-PLAIN");
        const QByteArray sealed = fileBytes(kFile);
        EXPECT_FALSE(sealed.contains("tok-PLAIN") || sealed.contains("pw-PLAIN")) << sealed.toStdString();
        EXPECT_TRUE(secure.values.count(kKeySecret));
        // Another restart makes the last load open the sealed values with the key taken from the
        // keyring, not with one left in memory.
        restart();
        const auto reopened = load();
        EXPECT_EQ(tokenOf(reopened[0]), "tok-PLAIN");
        EXPECT_EQ(passwordOf(reopened[0]), "pw-PLAIN");
    }
}

TEST_F(CredentialsWithoutKeyringTest, ANewCredentialIsNeverWrittenInTheClearAndTheUserIsToldOnce) {
    for (const auto& [name, mode] : kFailingKeyrings) {
        SCOPED_TRACE(name);
        secure.values.clear();
        secure.mode = mode;
        notices.clear();
        errors.clear();
        restart();
        save({project("p1", "tok-NEW")});
        save({project("p1", "tok-NEWER")});
        const QByteArray bytes = fileBytes(kFile);
        // "tok-NEW" is also the start of "tok-NEWER", so this one search covers the secrets of
        // both saves.
        EXPECT_FALSE(bytes.contains("tok-NEW")) << bytes.toStdString();
        EXPECT_EQ(tokenOf(load()[0]), "tok-NEWER") << "readable for the rest of the run";
        // Two saves and a load have run by now, yet the notice has come once; the error log is
        // held to the same count below.
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.front(), CredentialProtector::kNoKeyNotice);
        EXPECT_EQ(errors.filter(CredentialProtector::kNoKeyNotice).size(), 1)
            << errors.join('\n').toStdString();
        EXPECT_FALSE(errors.join('\n').contains("tok-NEW")) << "no secret reaches the log";
    }
    // With a working keyring nobody is bothered.
    secure.values.clear();
    // The loop leaves the keyring in its last failing mode, so it has to be set working again
    // before the restart.
    secure.mode = FakeSecureStore::Mode::Works;
    notices.clear();
    restart();
    save({project("p1", "tok-KEPT")});
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(CredentialsWithoutKeyringTest, ValuesSealedUnderAKeptKeyWaitForTheKeyringThroughEdits) {
    save({project("p1", "tok-SEALED", "pw-SEALED")});
    const QByteArray sealedFile = fileBytes(kFile);
    ASSERT_TRUE(sealedFile.contains(CredentialProtector::kPrefix));

    secure.mode = FakeSecureStore::Mode::Unavailable;
    restart();
    auto list = load();
    ASSERT_EQ(list.size(), 1u);
    // The sealed token can't be opened in this run and is handed out as empty. The save below
    // passes that empty value back, and it must not replace the sealed text in the file; the final
    // checks find both secrets again once the keyring works.
    EXPECT_EQ(tokenOf(list[0]), "") << "never the protected text as if it were the token";
    list.push_back(project("p2", ""));
    save(list);

    secure.mode = FakeSecureStore::Mode::Works;
    restart();
    list = load();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(tokenOf(list[0]), "tok-SEALED");
    EXPECT_EQ(passwordOf(list[0]), "pw-SEALED");
}

} // namespace
