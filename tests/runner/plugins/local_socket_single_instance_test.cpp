#include "plugins/local_socket_single_instance.h"

#include "support/event_loop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using velmora::plugins::SingleInstanceError;
using velmora::plugins::SingleInstanceUnavailable;
using velmora::runner::encodeHandOver;
using velmora::runner::kMaxHandOverPayload;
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

// Hand-overs far over the limit are cut to what fits, and the first instance still hears of them.
TEST(LocalSocketSingleInstance, AHugeHandOverStillReachesTheFirst) {
    GuardRig rig;
    ASSERT_TRUE(rig.startFirst());
    const QString piece(64 * 1024, QLatin1Char('a'));
    QStringList many;
    for (int i = 0; i < 32; ++i) {
        many << piece; // 2 MiB in all
    }
    const std::vector<QStringList> cases = {
        many,
        {QString(2 * 1024 * 1024, QChar(0x0416))}, // one argument of 4 MiB in UTF-8
        {QStringLiteral("--x"), QString(2 * 1024 * 1024, QLatin1Char('b')), QStringLiteral("--y")},
    };
    for (const QStringList& args : cases) {
        EXPECT_LE(encodeHandOver(args).size(), 8 + kMaxHandOverPayload);
        LocalSocketSingleInstance later(rig.folder.path());
        EXPECT_FALSE(runTask(later.ensureSingleInstance(kName, args), 20s));
        ASSERT_TRUE(waitUntil([&] { return !rig.received.empty(); }));
        const QStringList& got = rig.received.front();
        // What arrived is the arguments' beginning, each one whole.
        ASSERT_LE(got.size(), args.size());
        EXPECT_EQ(got, args.mid(0, got.size()));
        rig.received.clear();
    }
    EXPECT_EQ(encodeHandOver(many).size(), 8 + 15 * (piece.size() + 1));
}

// Sets an environment variable (or removes it, for a null value) until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, QFile::encodeName(value));
        }
    }
    ~ScopedEnv() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// The places of ours may have been made first by someone else, or not as they should be: each is
// passed over, and the guard still works, further down the list.
TEST(LocalSocketSingleInstance, AFolderSomeoneElseMadeIsPassedOver) {
    const QString own = QStringLiteral("velmora-") + QString::number(::geteuid());
    struct Case {
        const char* name;
        std::function<bool(const QString& path)> make;
    };
    const std::vector<Case> cases = {
        {"owned by another user",
         [](const QString& path) {
             // As root the folder goes to nobody; otherwise its mode stands in for that.
             return QDir().mkpath(path) &&
                    (::geteuid() == 0 ? ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0
                                      : ::chmod(QFile::encodeName(path).constData(), 0755) == 0);
         }},
        {"open to others",
         [](const QString& path) {
             return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0777) == 0;
         }},
        {"a file",
         [](const QString& path) {
             QDir().mkpath(QFileInfo(path).absolutePath());
             QFile file(path);
             return file.open(QIODevice::WriteOnly);
         }},
        {"a link to a private folder",
         [](const QString& path) {
             const QString target = path + QStringLiteral(".target");
             return QDir().mkpath(target) && QFile::link(target, path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString tmp = root.filePath(QStringLiteral("tmp"));
        const QString home = root.filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkdir(tmp) && QDir().mkdir(home));
        ScopedEnv runtime("XDG_RUNTIME_DIR", QString());
        ScopedEnv tmpdir("TMPDIR", tmp);
        ScopedEnv homeDir("HOME", home);
        // The place beside the program's data, in this home.
        const QString dataPlace = LocalSocketSingleInstance::privateFolderCandidates().front();
        ASSERT_TRUE(dataPlace.startsWith(home + QLatin1Char('/'))) << dataPlace.toStdString();
        ASSERT_TRUE(c.make(dataPlace));
        ASSERT_TRUE(c.make(QDir(tmp).filePath(own)));

        std::vector<QStringList> received;
        LocalSocketSingleInstance first;
        first.setOnArguments([&](const QStringList& args) { received.push_back(args); });
        ASSERT_TRUE(runTask(first.ensureSingleInstance(kName, {})));
        EXPECT_EQ(first.serverPath(),
                  QDir(home).filePath(QStringLiteral(".cache/") + own + QLatin1Char('/') + kName));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(QDir(home).filePath(QStringLiteral(".cache/") + own)).constData(),
                         &info),
                  0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        LocalSocketSingleInstance later;
        EXPECT_FALSE(runTask(later.ensureSingleInstance(kName, {QStringLiteral("again")})));
        ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
        EXPECT_EQ(received.front(), QStringList{QStringLiteral("again")});
    }
}

// Which instance runs for a user does not depend on the environment's runtime folder or
// temporary folder: starts that differ in those, on one home, find the same lock beside the
// program's data and hand over to the first.
TEST(LocalSocketSingleInstance, StartsWithAndWithoutARuntimeFolderFindTheSameInstance) {
    QTemporaryDir root;
    const QString run = root.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkdir(run) &&
                QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ASSERT_TRUE(QDir().mkdir(root.filePath(QStringLiteral("tmp-1"))) &&
                QDir().mkdir(root.filePath(QStringLiteral("tmp-2"))));
    ScopedEnv homeDir("HOME", root.filePath(QStringLiteral("home")));
    const QString dataPlace = LocalSocketSingleInstance::privateFolderCandidates().front();
    ASSERT_TRUE(dataPlace.startsWith(root.filePath(QStringLiteral("home/")))) << dataPlace.toStdString();
    const struct {
        const char* name;
        QString runtime;
        QString tmp;
    } starts[] = {
        {"with a runtime folder", run, root.filePath(QStringLiteral("tmp-1"))},
        {"without one", QString(), root.filePath(QStringLiteral("tmp-1"))},
        {"without one, another temporary folder", QString(), root.filePath(QStringLiteral("tmp-2"))},
    };
    for (size_t firstIndex : {size_t(0), size_t(1)}) {
        std::vector<QStringList> received;
        std::optional<LocalSocketSingleInstance> first;
        {
            ScopedEnv runtime("XDG_RUNTIME_DIR", starts[firstIndex].runtime);
            ScopedEnv tmpdir("TMPDIR", starts[firstIndex].tmp);
            first.emplace();
            first->setOnArguments([&](const QStringList& args) { received.push_back(args); });
            ASSERT_TRUE(runTask(first->ensureSingleInstance(kName, {})));
        }
        EXPECT_EQ(first->serverPath(), QDir(dataPlace).filePath(kName));
        for (const auto& start : starts) {
            SCOPED_TRACE(std::string(starts[firstIndex].name) + " first, then " + start.name);
            ScopedEnv runtime("XDG_RUNTIME_DIR", start.runtime);
            ScopedEnv tmpdir("TMPDIR", start.tmp);
            LocalSocketSingleInstance later;
            EXPECT_FALSE(runTask(later.ensureSingleInstance(kName, {QString::fromLatin1(start.name)})));
            ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
            EXPECT_EQ(received.front(), QStringList{QString::fromLatin1(start.name)});
            received.clear();
        }
    }
}

// Where the socket cannot live beside the lock (its path is longer than a socket's may be), it
// goes to the next folder, and the lock's folder names it for later starts until the first ends.
TEST(LocalSocketSingleInstance, ASocketThatCannotLiveBesideTheLockIsNamedThere) {
    QTemporaryDir root;
    QString deep = root.path();
    while (deep.size() < 120) {
        deep += QStringLiteral("/folder-with-a-long-name");
    }
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QTemporaryDir near; // created 0700
    std::vector<QStringList> received;
    auto first = std::make_unique<LocalSocketSingleInstance>(QStringList{deep, near.path()});
    first->setOnArguments([&](const QStringList& args) { received.push_back(args); });
    ASSERT_TRUE(runTask(first->ensureSingleInstance(kName, {})));
    EXPECT_EQ(first->serverPath(), near.filePath(kName));
    EXPECT_TRUE(QFile::exists(QDir(deep).filePath(kName + QStringLiteral(".lock"))));
    const QString where = QDir(deep).filePath(kName + QStringLiteral(".where"));
    EXPECT_TRUE(QFile::exists(where));

    LocalSocketSingleInstance later(QStringList{deep, near.path()});
    EXPECT_FALSE(runTask(later.ensureSingleInstance(kName, {QStringLiteral("через запись")})));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.front(), QStringList{QStringLiteral("через запись")});

    first.reset();
    EXPECT_FALSE(QFile::exists(where));
    EXPECT_FALSE(QFile::exists(near.filePath(kName)));
    LocalSocketSingleInstance next(QStringList{deep, near.path()});
    EXPECT_TRUE(runTask(next.ensureSingleInstance(kName, {})));
}

TEST(LocalSocketSingleInstance, WithNoPrivateFolderAnywhereTheGuardIsUnavailable) {
    QTemporaryDir root;
    const QString own = QStringLiteral("velmora-") + QString::number(::geteuid());
    const QString tmp = root.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp + QLatin1Char('/') + own));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("home/.cache/")) + own));
    const QStringList ours = {tmp + QLatin1Char('/') + own,
                              root.filePath(QStringLiteral("home/.cache/")) + own};
    for (const QString& folder : ours) {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
    // A runtime folder that is not private is not taken either.
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    ScopedEnv runtime("XDG_RUNTIME_DIR", root.path());
    ScopedEnv tmpdir("TMPDIR", tmp);
    ScopedEnv homeDir("HOME", root.filePath(QStringLiteral("home")));
    const QString dataPlace = LocalSocketSingleInstance::privateFolderCandidates().front();
    ASSERT_TRUE(QDir().mkpath(dataPlace));
    ASSERT_EQ(::chmod(QFile::encodeName(dataPlace).constData(), 0755), 0);
    LocalSocketSingleInstance guard;
    try {
        runTask(guard.ensureSingleInstance(kName, {}));
        ADD_FAILURE() << "no failure";
    } catch (const SingleInstanceUnavailable& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("open to other users"))) << e.what();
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
    for (const mode_t mode : {mode_t(0751), mode_t(0750), mode_t(0770), mode_t(0701), mode_t(0707)}) {
        SCOPED_TRACE(QString::number(mode, 8).toStdString());
        QTemporaryDir folder;
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), mode), 0);
        LocalSocketSingleInstance guard(folder.path());
        EXPECT_THROW(runTask(guard.ensureSingleInstance(kName, {})), SingleInstanceError);
        EXPECT_FALSE(QFile::exists(folder.filePath(kName)));
        EXPECT_FALSE(QFile::exists(folder.filePath(kName + QStringLiteral(".lock"))));
    }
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

// A first instance that holds the lock: each connection is either answered with the
// acknowledgement once something arrives, or hung up on at once.
struct LockHolder {
    QTemporaryDir folder;
    QLockFile lock{folder.filePath(kName + QStringLiteral(".lock"))};
    QLocalServer server;
    int connections = 0;

    explicit LockHolder(bool answers) {
        lock.setStaleLockTime(0);
        lock.tryLock(0);
        QObject::connect(&server, &QLocalServer::newConnection, [this, answers] {
            while (QLocalSocket* socket = server.nextPendingConnection()) {
                ++connections;
                if (!answers) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write(QByteArray(1, velmora::runner::kHandOverAck));
                    socket->disconnectFromServer();
                });
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listen() { return server.listen(folder.filePath(kName)); }
};

// Two starts at once: the second finds the lock taken before the first listens, and must reach it
// as soon as it does, not after its whole deadline.
TEST(LocalSocketSingleInstance, AStartBeforeTheFirstListensHandsOverOnceItDoes) {
    LockHolder first(true);
    ASSERT_TRUE(first.lock.isLocked());
    LocalSocketSingleInstance later(first.folder.path());
    later.handOverDeadline = 60s;
    // Runs up to its first pause: nobody listens yet.
    auto handingOver = later.ensureSingleInstance(kName, {QStringLiteral("x")});
    ASSERT_TRUE(first.listen());
    EXPECT_FALSE(runTask(std::move(handingOver), 20s));
    EXPECT_EQ(first.connections, 1);
}

// A first instance that hangs up without answering is asked again after a pause, until the
// deadline, rather than read from in a busy loop.
TEST(LocalSocketSingleInstance, AFirstThatHangsUpIsAskedAgainUntilTheDeadline) {
    LockHolder first(false);
    ASSERT_TRUE(first.listen());
    LocalSocketSingleInstance later(first.folder.path());
    later.handOverDeadline = 400ms;
    EXPECT_THROW(runTask(later.ensureSingleInstance(kName, {QStringLiteral("x")}), 5s), SingleInstanceError);
    EXPECT_GE(first.connections, 2);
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
