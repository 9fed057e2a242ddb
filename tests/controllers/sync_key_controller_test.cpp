// The sync key setup's flow without a dialog: which questions it asks, what it stores and what it
// tells, with the user's answers given by fake prompts.

#include "controllers/sync_key_controller.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_service.h"
#include "support/event_loop.h"
#include "support/offline_sync.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

using Way = SyncKeyController::Way;
using Notice = std::pair<QString, NoticeKind>;

// Notices are compared by their full text and kind, so a change of wording in the controller has
// to be repeated here.
const QString kAccepted = QStringLiteral("Ключ принят, можно синхронизировать");
const QString kForThisRun = QStringLiteral(
    "Защищённое хранилище недоступно: ключ синхронизации сохранён только до закрытия программы");

// The tests fill this by position: way, pasted, entropy, goneAfter. A new or moved field shifts
// the values in each braced list.
struct Answers {
    Way way = Way::none;
    // An empty optional is the user cancelling the question, as opposed to giving a wrong answer.
    // The same holds for entropy.
    std::optional<QString> pasted;
    std::optional<std::vector<int>> entropy;
    // The view goes once this question has been answered ("way", "key", "entropy").
    QString goneAfter;
};

// Gives the prepared answers and records what the controller did: the questions in order, the keys
// shown and the notices. The tests compare these records whole, so an extra question fails as
// surely as a missing one.
struct FakeUser {
    Answers answers;
    QStringList asked;
    QStringList shownKeys;
    std::vector<Notice> notices;
    bool shown = true;

    // The prompts capture this object by pointer, so it must stay in place while a controller
    // holds them. The answers are read when a question is asked, not when the prompts are made.
    SyncKeyController::Prompts prompts() {
        SyncKeyController::Prompts p;
        p.chooseWay = [this]() -> QCoro::Task<Way> { co_return answer(QStringLiteral("way"), answers.way); };
        p.askForKey = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return answer(QStringLiteral("key"), answers.pasted);
        };
        p.askForEntropy = [this]() -> QCoro::Task<std::optional<std::vector<int>>> {
            co_return answer(QStringLiteral("entropy"), answers.entropy);
        };
        // The text is taken by value, which keeps it in the coroutine's own frame and not as a
        // reference to the caller's string.
        p.showNewKey = [this](QString keyText) -> QCoro::Task<> {
            shownKeys << keyText;
            co_return;
        };
        p.notify = [this](const QString& text, NoticeKind kind) { notices.emplace_back(text, kind); };
        p.isShown = [this] { return shown; };
        return p;
    }

    // Notes the question, then hides the view if this was the one named in goneAfter, and still
    // returns the answer. The controller therefore gets a valid answer together with a view that
    // is gone, and has to check isShown itself. Once false, shown stays false until the fake is
    // replaced.
    template <typename T> T answer(const QString& question, T value) {
        asked << question;
        shown = shown && question != answers.goneAfter;
        return value;
    }
};

class SyncKeyControllerTest : public ::testing::Test, protected OfflineSync {
protected:
    FakeUser user;

    // Builds a new controller for each call, so a key can pass from one call to the next only
    // through sync. The controller lives until runTask has seen the coroutine through.
    std::optional<QString> ensure() {
        SyncKeyController keys({&sync}, user.prompts());
        return runTask(keys.ensureKey());
    }
    // Same as ensure(), but asks for a new key even when one is stored.
    std::optional<QString> setUp() {
        SyncKeyController keys({&sync}, user.prompts());
        return runTask(keys.setUpKey());
    }
};

TEST_F(SyncKeyControllerTest, AStoredKeyIsGivenWithoutAQuestionUnlessANewOneIsAskedFor) {
    const QString key = runTask(sync.createKey(std::vector<int>(1536, 1)));
    EXPECT_EQ(ensure(), key);
    EXPECT_TRUE(user.asked.isEmpty());

    const QString other = SyncCrypto::encodeKey(QByteArray(32, '\x2a'));
    // The key is pasted in its display form while the expected result is the plain encoded one, so
    // the formatting has to be removed on the way in.
    user.answers = {Way::paste, SyncCrypto::formatKeyForDisplay(other), {}, {}};
    EXPECT_EQ(setUp(), other);
    EXPECT_EQ(user.asked, (QStringList{QStringLiteral("way"), QStringLiteral("key")}));
    EXPECT_EQ(runTask(sync.getKeyString()), other);
}

TEST_F(SyncKeyControllerTest, EachRoadAsksItsQuestionsAndStoresOnlyAKey) {
    const QString pastedKey = SyncCrypto::encodeKey(QByteArray(32, '\x17'));
    const std::vector<int> movements(1536, 7);
    // One row is a user's road through the setup: the answers given, then the questions, storage,
    // notices and shown keys expected from it.
    struct Case {
        const char* name;
        Way way;
        std::optional<QString> pasted;
        std::optional<std::vector<int>> entropy;
        QString goneAfter;
        QStringList asked;
        bool stored;
        std::vector<Notice> notices;
        int keysShown;
    };
    const Case cases[] = {
        {"given up at the choice", Way::none, {}, {}, {}, {QStringLiteral("way")}, false, {}, 0},
        {"a pasted key",
         Way::paste,
         pastedKey,
         {},
         {},
         {QStringLiteral("way"), QStringLiteral("key")},
         true,
         {{kAccepted, NoticeKind::success}},
         0},
        {"a paste that is no key",
         Way::paste,
         QStringLiteral("  not a key  "),
         {},
         {},
         {QStringLiteral("way"), QStringLiteral("key")},
         false,
         {{QStringLiteral("Некорректный ключ синхронизации"), NoticeKind::error}},
         0},
        {"the paste cancelled",
         Way::paste,
         std::nullopt,
         {},
         {},
         {QStringLiteral("way"), QStringLiteral("key")},
         false,
         {},
         0},
        {"a created key, shown once",
         Way::create,
         {},
         movements,
         {},
         {QStringLiteral("way"), QStringLiteral("entropy")},
         true,
         {},
         1},
        {"the pad cancelled",
         Way::create,
         {},
         std::nullopt,
         {},
         {QStringLiteral("way"), QStringLiteral("entropy")},
         false,
         {},
         0},
        {"the view gone after the choice",
         Way::paste,
         pastedKey,
         {},
         QStringLiteral("way"),
         {QStringLiteral("way")},
         false,
         {},
         0},
        {"the view gone over the paste",
         Way::paste,
         pastedKey,
         {},
         QStringLiteral("key"),
         {QStringLiteral("way"), QStringLiteral("key")},
         false,
         {},
         0},
        {"the view gone over the pad",
         Way::create,
         {},
         movements,
         QStringLiteral("entropy"),
         {QStringLiteral("way"), QStringLiteral("entropy")},
         false,
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a key stored by an earlier row would be returned at once and the next row
        // would ask nothing.
        runTask(sync.forgetKey());
        // Assigned in place, which clears the records and makes the view shown again after a row
        // that hid it.
        user = FakeUser();
        user.answers = {c.way, c.pasted, c.entropy, c.goneAfter};
        const std::optional<QString> key = ensure();
        const std::optional<QString> stored = runTask(sync.getKeyString());
        EXPECT_EQ(user.asked, c.asked);
        EXPECT_EQ(key.has_value(), c.stored);
        // Covers both outcomes: the returned key is the stored one, and where none is returned
        // none may be stored.
        EXPECT_EQ(stored, key);
        EXPECT_EQ(user.notices, c.notices);
        // Guards first() below from an empty list. A failure here leaves the whole test, so the
        // later rows do not run.
        ASSERT_EQ(user.shownKeys.size(), c.keysShown);
        if (c.keysShown) {
            EXPECT_EQ(user.shownKeys.first(), key);
        }
    }
}

TEST_F(SyncKeyControllerTest, WithoutAKeyringTheKeyServesTheRunAndTheUserIsTold) {
    // Makes the secure storage fail, so the key can be kept only for the run.
    secure.setFailing(true);
    const QString pastedKey = SyncCrypto::encodeKey(QByteArray(32, '\x33'));
    user.answers = {Way::paste, pastedKey, {}, {}};
    EXPECT_EQ(ensure(), pastedKey);
    EXPECT_EQ(user.notices,
              (std::vector<Notice>{{kAccepted, NoticeKind::success}, {kForThisRun, NoticeKind::warning}}));

    // A created key is told about before it is shown to be saved.
    user = FakeUser();
    user.answers = {Way::create, {}, std::vector<int>(1536, 9), {}};
    // Has to be setUp(): the pasted key is still held from the first half, and ensure() would
    // return it without a question.
    const std::optional<QString> created = setUp();
    // Stops the test before created is dereferenced below.
    ASSERT_TRUE(created);
    EXPECT_NE(created, pastedKey);
    EXPECT_EQ(user.notices, (std::vector<Notice>{{kForThisRun, NoticeKind::warning}}));
    EXPECT_EQ(user.shownKeys, QStringList{*created});
    EXPECT_EQ(runTask(sync.getKeyString()), created);
    // The key must not slip into the ordinary preferences when the secure storage refuses it.
    EXPECT_FALSE(prefs.contains(QStringLiteral("sync.key.v1")));
}

} // namespace
