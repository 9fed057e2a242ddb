#include "plugins/local_socket_single_instance.h"

#include "support/event_loop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;
using velmora::plugins::SingleInstanceError;
using velmora::runner::LocalSocketSingleInstance;
using velmora::test::runTask;
using velmora::test::waitUntil;

namespace {

const QString kName = QStringLiteral("velmora_single_instance");

struct GuardRig {
    QTemporaryDir folder; // created 0700
    std::vector<QStringList> received;
    std::unique_ptr<LocalSocketSingleInstance> first;

    bool startFirst() {
        first = std::make_unique<LocalSocketSingleInstance>(folder.path());
        first->setOnArguments([this](const QStringList& args) { received.push_back(args); });
        return runTask(first->ensureSingleInstance(kName, {}));
    }
};

TEST(LocalSocketSingleInstance, ALaterStartHandsItsArgumentsToTheFirst) {
    GuardRig rig;
    ASSERT_TRUE(rig.startFirst());
    const std::vector<QStringList> cases = {
        {},
        {QString()},
        {QStringLiteral("--путь"), QStringLiteral("C:\\Мои файлы\\a b.json")},
        {QStringLiteral("line\nbreak"), QStringLiteral("\x1f"), QString(), QStringLiteral("😀")},
    };
    for (const QStringList& args : cases) {
        LocalSocketSingleInstance later(rig.folder.path());
        EXPECT_FALSE(runTask(later.ensureSingleInstance(kName, args)));
        ASSERT_TRUE(waitUntil([&] { return !rig.received.empty(); }));
        EXPECT_EQ(rig.received.front(), args);
        rig.received.clear();
    }
}

TEST(LocalSocketSingleInstance, TheSocketIsReachableOnlyByTheUser) {
    GuardRig rig;
    ASSERT_TRUE(rig.startFirst());
    const QString path = rig.first->serverPath();
    EXPECT_EQ(path, rig.folder.filePath(kName));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(LocalSocketSingleInstance, RefusesAFolderOthersCanEnter) {
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                         QFile::ReadGroup | QFile::ExeGroup |
                                                         QFile::ExeOther));
    LocalSocketSingleInstance guard(folder.path());
    EXPECT_THROW(runTask(guard.ensureSingleInstance(kName, {})), SingleInstanceError);
    EXPECT_FALSE(QFile::exists(folder.filePath(kName)));
}

TEST(LocalSocketSingleInstance, ASocketFileLeftByAKilledInstanceIsTakenOver) {
    GuardRig rig;
    QFile leftover(rig.folder.filePath(kName));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    EXPECT_TRUE(rig.startFirst());
    LocalSocketSingleInstance later(rig.folder.path());
    EXPECT_FALSE(runTask(later.ensureSingleInstance(kName, {})));
}

TEST(LocalSocketSingleInstance, ARunningInstanceThatNeverAnswersFailsWithinTheDeadline) {
    QTemporaryDir folder;
    QLockFile held(folder.filePath(kName + QStringLiteral(".lock")));
    held.setStaleLockTime(0);
    ASSERT_TRUE(held.tryLock(0));
    QLocalServer mute; // accepts, reads nothing, answers nothing
    ASSERT_TRUE(mute.listen(folder.filePath(kName)));

    LocalSocketSingleInstance later(folder.path());
    later.handOverDeadline = 400ms;
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(runTask(later.ensureSingleInstance(kName, {QStringLiteral("x")}), 5s), SingleInstanceError);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(LocalSocketSingleInstance, GarbageOnTheSocketIsDroppedAndLaterHandOversStillWork) {
    GuardRig rig;
    ASSERT_TRUE(rig.startFirst());
    const QByteArray garbage[] = {
        QByteArray("hello\n"), QByteArray("VMSI\xff\xff\xff\xff", 8), // a length far over the limit
        QByteArray("VMSI\x00\x00\x00\x02"
                   "ab",
                   10), // payload without its terminator
    };
    for (const QByteArray& bytes : garbage) {
        QLocalSocket socket;
        socket.connectToServer(rig.first->serverPath());
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
        socket.write(bytes);
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }))
            << bytes.toStdString();
    }
    EXPECT_TRUE(rig.received.empty());
    LocalSocketSingleInstance later(rig.folder.path());
    EXPECT_FALSE(runTask(later.ensureSingleInstance(kName, {QStringLiteral("ok")})));
    ASSERT_TRUE(waitUntil([&] { return rig.received.size() == 1; }));
}

TEST(LocalSocketSingleInstance, ThePlaceIsFreeAgainAfterTheFirstEnds) {
    GuardRig rig;
    ASSERT_TRUE(rig.startFirst());
    rig.first.reset();
    EXPECT_TRUE(rig.startFirst());
}

} // namespace
