#include "plugins/local_socket_single_instance.h"

#include "support/event_loop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

using namespace std::chrono_literals;
using velmora::plugins::SingleInstanceError;
using velmora::plugins::SingleInstanceRefused;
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

QString ownFolderName() {
    return QStringLiteral("velmora-") + QString::number(::geteuid());
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// A home and its environments for a start: the runtime and temporary folders of the two
// environments differ, the home is the same.
struct HomeRig {
    QTemporaryDir root;
    QString home = root.filePath(QStringLiteral("home"));
    QString run = root.filePath(QStringLiteral("run"));
    ScopedEnv homeDir{"HOME", home};
    QString instance;

    HomeRig() {
        QDir().mkpath(home);
        QDir().mkpath(run);
        QDir().mkpath(root.filePath(QStringLiteral("tmp-1")));
        QDir().mkpath(root.filePath(QStringLiteral("tmp-2")));
        ::chmod(QFile::encodeName(run).constData(), 0700);
        instance = LocalSocketSingleInstance::privateFolderCandidates().front();
    }
    // Whether anything of the guard is to be found outside the program's own folder.
    bool anythingElsewhere() const {
        for (const QString& place :
             QStringList{run, root.filePath(QStringLiteral("tmp-1/")) + ownFolderName(),
                         root.filePath(QStringLiteral("tmp-2/")) + ownFolderName(),
                         QDir(home).filePath(QStringLiteral(".cache/")) + ownFolderName()}) {
            if (!QDir(place).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
                return true;
            }
        }
        return false;
    }
};

// Whatever state the program's own folder is found in, every start on the home ends in the one
// instance, with the folder private, or in the same text for the user: never in a lock somewhere
// that depends on the start's environment.
TEST(LocalSocketSingleInstance, EachStateOfTheInstanceFolderEndsInOneInstanceOrAText) {
    const auto folderWithMode = [](mode_t mode) {
        return [mode](const QString& path) {
            return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
        };
    };
    struct Case {
        const char* name;
        std::function<bool(const QString& path)> make;
        QString refusal; // a part of the text, or null for one instance
    };
    const std::vector<Case> cases = {
        {"0700", folderWithMode(0700), {}},
        {"0755", folderWithMode(0755), {}},
        {"0750", folderWithMode(0750), {}},
        {"missing", [](const QString&) { return true; }, {}},
        {"a link to a private folder",
         [](const QString& path) {
             const QString target = path + QStringLiteral(".target");
             return QDir().mkpath(target) && ::chmod(QFile::encodeName(target).constData(), 0700) == 0 &&
                    QFile::link(target, path);
         },
         QStringLiteral("это ссылка")},
        {"owned by another user",
         [](const QString& path) {
             return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0 &&
                    ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
         },
         QStringLiteral("принадлежит другому пользователю")},
        {"a file",
         [](const QString& path) {
             QDir().mkpath(QFileInfo(path).absolutePath());
             QFile file(path);
             return file.open(QIODevice::WriteOnly);
         },
         QStringLiteral("находится файл")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (QString::fromLatin1(c.name).contains(QStringLiteral("another user")) && ::geteuid() != 0) {
            continue; // only root can give a folder away
        }
        HomeRig rig;
        ASSERT_TRUE(rig.instance.startsWith(rig.home + QLatin1Char('/'))) << rig.instance.toStdString();
        ASSERT_TRUE(c.make(rig.instance));

        // One start with the session's runtime folder, then one without it and with another
        // temporary folder; the first stays while the second starts.
        std::vector<QStringList> received;
        std::vector<std::unique_ptr<LocalSocketSingleInstance>> starts;
        std::vector<bool> firsts;
        QStringList refusals;
        for (const bool withRuntime : {true, false}) {
            const ScopedEnv runtime("XDG_RUNTIME_DIR", withRuntime ? rig.run : QString());
            const ScopedEnv tmp(
                "TMPDIR", rig.root.filePath(withRuntime ? QStringLiteral("tmp-1") : QStringLiteral("tmp-2")));
            LocalSocketSingleInstance& guard =
                *starts.emplace_back(std::make_unique<LocalSocketSingleInstance>());
            guard.setOnArguments([&](const QStringList& args) { received.push_back(args); });
            try {
                firsts.push_back(runTask(guard.ensureSingleInstance(
                    kName, {withRuntime ? QStringLiteral("with") : QStringLiteral("without")})));
            } catch (const SingleInstanceRefused& refused) {
                refusals << QString::fromUtf8(refused.what());
            }
        }
        if (c.refusal.isNull()) {
            EXPECT_TRUE(refusals.isEmpty()) << refusals.join(u'\n').toStdString();
            EXPECT_EQ(firsts, (std::vector<bool>{true, false}));
            ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
            EXPECT_EQ(received, std::vector<QStringList>{{QStringLiteral("without")}});
            EXPECT_EQ(starts.front()->serverPath(), QDir(rig.instance).filePath(kName));
            EXPECT_EQ(modeOf(rig.instance), mode_t(S_IFDIR | 0700));
        } else {
            EXPECT_TRUE(firsts.empty());
            ASSERT_EQ(refusals.size(), 2);
            EXPECT_EQ(refusals[0], refusals[1]) << "the environment changed the answer";
            EXPECT_TRUE(refusals[0].contains(c.refusal)) << refusals[0].toStdString();
            EXPECT_TRUE(refusals[0].contains(rig.instance)) << refusals[0].toStdString();
        }
        EXPECT_FALSE(rig.anythingElsewhere());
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

// Where the program's own folder cannot be made at all (a file stands where a folder above it
// should be), no start can run with a guard: each goes on without one and says why.
TEST(LocalSocketSingleInstance, WhenTheInstanceFolderCannotBeMadeTheGuardIsUnavailable) {
    HomeRig rig;
    const QString data = QFileInfo(rig.instance).absolutePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(data).absolutePath()));
    QFile blocker(data);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LocalSocketSingleInstance guard;
    try {
        runTask(guard.ensureSingleInstance(kName, {}));
        ADD_FAILURE() << "no failure";
    } catch (const SingleInstanceUnavailable& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("cannot be made"))) << e.what();
    }
    EXPECT_FALSE(rig.anythingElsewhere());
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

// A lock as an instance leaves it: its process id, its program and its computer.
void writeLock(const QString& path, qint64 pid, const QString& host) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(pid) + "\nvelmora\n" + host.toUtf8() + "\n");
}

// No process runs under this id: far above any the kernel hands out.
constexpr qint64 kDeadPid = 2'000'000'000;

// Each lock a start may find ends in one instance or a text for the user at once: one left by a
// killed instance of this computer is taken over; one of a running instance here is handed over
// to; one of another computer on a shared home is said to be so, with what to do, without
// waiting for an answer that cannot come.
TEST(LocalSocketSingleInstance, EachLockFoundEndsInOneInstanceOrAText) {
    struct Case {
        const char* name;
        std::function<void(GuardRig& rig, const QString& lockPath)> leave;
        QString refusal; // a part of the text, or null for one instance
    };
    const std::vector<Case> cases = {
        {"a dead process here",
         [](GuardRig&, const QString& lockPath) {
             writeLock(lockPath, kDeadPid, QSysInfo::machineHostName());
         },
         {}},
        {"a live process here", [](GuardRig& rig, const QString&) { ASSERT_TRUE(rig.startFirst()); }, {}},
        {"another computer",
         [](GuardRig&, const QString& lockPath) {
             writeLock(lockPath, ::getpid(), QStringLiteral("elsewhere"));
         },
         QStringLiteral("запущена на компьютере «elsewhere»")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardRig rig;
        const QString lockPath = rig.folder.filePath(kName + QStringLiteral(".lock"));
        c.leave(rig, lockPath);
        if (!rig.first) {
            // The start that finds the lock: the first, or refused.
            try {
                EXPECT_TRUE(rig.startFirst());
            } catch (const SingleInstanceRefused& refused) {
                const QString text = QString::fromUtf8(refused.what());
                EXPECT_FALSE(c.refusal.isNull()) << refused.what();
                EXPECT_TRUE(text.contains(c.refusal)) << refused.what();
                EXPECT_TRUE(text.contains(lockPath)) << refused.what();
                EXPECT_TRUE(QFile::exists(lockPath)) << "another computer's lock is the user's to remove";
                continue;
            }
            EXPECT_TRUE(c.refusal.isNull()) << "started beside another computer's instance";
        }
        LocalSocketSingleInstance later(rig.folder.path());
        EXPECT_FALSE(runTask(later.ensureSingleInstance(kName, {QStringLiteral("later")})));
        ASSERT_TRUE(waitUntil([&] { return rig.received.size() == 1; }));
        EXPECT_EQ(rig.received.front(), QStringList{QStringLiteral("later")});
    }
}

// A socket file nobody listens on any more, as a killed instance leaves it.
void leaveDeadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    ASSERT_LT(size_t(bytes.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// A killed instance that listened away from its lock leaves the file naming its socket: the next
// start clears it as it takes the lock, so the start after that finds the live socket.
TEST(LocalSocketSingleInstance, AStaleFileNamingADeadSocketIsClearedAndTheNextStartHandsOver) {
    GuardRig rig;
    QTemporaryDir elsewhere;
    const QString deadSocket = elsewhere.filePath(kName);
    leaveDeadSocket(deadSocket);
    writeLock(rig.folder.filePath(kName + QStringLiteral(".lock")), kDeadPid, QSysInfo::machineHostName());
    const QString where = rig.folder.filePath(kName + QStringLiteral(".where"));
    {
        QFile file(where);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QFile::encodeName(deadSocket));
    }
    ASSERT_TRUE(rig.startFirst());
    EXPECT_FALSE(QFile::exists(where));

    LocalSocketSingleInstance later(rig.folder.path());
    // Only a later start led to the dead socket would wait this long.
    later.handOverDeadline = 2s;
    EXPECT_FALSE(runTask(later.ensureSingleInstance(kName, {QStringLiteral("next")})));
    ASSERT_TRUE(waitUntil([&] { return rig.received.size() == 1; }));
}

} // namespace
