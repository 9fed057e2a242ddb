#include "services/desktop/single_instance_handoff.h"

#include "support/event_loop.h"
#include "support/fake_desktop_plugins.h"

#include <gtest/gtest.h>

using velmora::SingleInstanceHandoff;
using velmora::test::FakeSingleInstanceGuard;
using velmora::test::runTask;

namespace {

struct HandoffRig {
    FakeSingleInstanceGuard guard;
    int handOvers = 0;
    std::optional<int> exitCode;
    QStringList unavailable;

    SingleInstanceHandoff handoff() {
        return {&guard, [this] { ++handOvers; }, [this](int code) { exitCode = code; },
                [this](const QString& why) { unavailable << why; }};
    }
};

TEST(SingleInstanceHandoff, TheFirstInstanceListensAndShowsOnEachHandOver) {
    HandoffRig rig;
    const QStringList args{QStringLiteral("--открыть"), QStringLiteral("a b")};
    EXPECT_FALSE(runTask(rig.handoff().run(args)));
    EXPECT_EQ(rig.guard.askedName, QStringLiteral("velmora_single_instance"));
    EXPECT_EQ(rig.guard.sentArguments, args);
    // A hand-over arriving the moment listening starts must not be lost.
    EXPECT_TRUE(rig.guard.callbackSetBeforeCheck);
    ASSERT_TRUE(rig.guard.onArguments);
    rig.guard.onArguments({QStringLiteral("x")});
    rig.guard.onArguments({});
    EXPECT_EQ(rig.handOvers, 2);
    EXPECT_EQ(rig.exitCode, std::nullopt);
}

TEST(SingleInstanceHandoff, ASecondInstanceExitsWithZero) {
    HandoffRig rig;
    rig.guard.first = false;
    EXPECT_TRUE(runTask(rig.handoff().run({QStringLiteral("x")})));
    EXPECT_EQ(rig.exitCode, 0);
    EXPECT_EQ(rig.handOvers, 0);
}

// A running instance that never takes the hand-over (stopped, hung) fails the start with a text for
// the user, and this process neither runs beside it nor listens.
TEST(SingleInstanceHandoff, ARunningInstanceThatDoesNotAnswerFailsTheStartWithATextForTheUser) {
    HandoffRig rig;
    rig.guard.fail = true;
    try {
        runTask(rig.handoff().run({}));
        ADD_FAILURE() << "the start went on";
    } catch (const velmora::RunningInstanceNotAnswering& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Velmora уже запущена, но не отвечает. Дождитесь, пока она снова "
                                           "ответит, или закройте её и запустите программу ещё раз."));
    }
    EXPECT_EQ(rig.exitCode, std::nullopt);
    EXPECT_FALSE(rig.guard.onArguments);
}

// A guard that refuses (its folder cannot be trusted, another computer's instance holds the lock)
// ends the start with the guard's own text, not as an instance that does not answer.
TEST(SingleInstanceHandoff, ARefusingGuardFailsTheStartWithItsText) {
    HandoffRig rig;
    rig.guard.refusal = QStringLiteral("Velmora уже запущена на компьютере «b»");
    try {
        runTask(rig.handoff().run({}));
        ADD_FAILURE() << "the start went on";
    } catch (const velmora::RunningInstanceNotAnswering&) {
        ADD_FAILURE() << "told as an instance that does not answer";
    } catch (const velmora::UserTextError& e) {
        EXPECT_EQ(e.text(), rig.guard.refusal);
    }
    EXPECT_EQ(rig.exitCode, std::nullopt);
    EXPECT_TRUE(rig.unavailable.isEmpty());
    EXPECT_FALSE(rig.guard.onArguments);
}

TEST(SingleInstanceHandoff, AnUnavailableGuardLetsTheStartGoOnAndSaysWhy) {
    HandoffRig rig;
    rig.guard.unavailable = true;
    EXPECT_FALSE(runTask(rig.handoff().run({QStringLiteral("x")})));
    EXPECT_EQ(rig.unavailable, QStringList{QStringLiteral("no private folder")});
    EXPECT_EQ(rig.exitCode, std::nullopt);
    EXPECT_FALSE(rig.guard.onArguments);
}

} // namespace
