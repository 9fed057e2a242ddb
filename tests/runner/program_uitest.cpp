// Starts the real program and checks what it does as a process: exit codes and the hand-over of
// its arguments, as UTF-8, to a running instance.

#include "plugins/local_socket_single_instance.h"
#include "support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(VELMORA_BINARY_DIR "/Velmora");

// A private home, runtime folder and temp folder per run, so runs never meet each other.
QProcessEnvironment isolatedEnvironment(const QString& root, bool display = true) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("TMPDIR"), root);
    env.insert(QStringLiteral("VELMORA_ERROR_BOX_FILE"), root + QStringLiteral("/boxes.txt"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    }
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}

int exitCodeOf(QProcess& p) {
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    return p.exitCode();
}

TEST(Program, WithoutADisplayTheWindowCannotBeCreated) {
    QTemporaryDir root;
    QProcess p;
    p.setProcessEnvironment(isolatedEnvironment(root.path(), false));
    p.start(kProgram, {});
    EXPECT_EQ(exitCodeOf(p), 1);
}

TEST(Program, WithoutItsModuleItEndsWithOne) {
    QTemporaryDir root;
    const QString copy = QDir(root.path()).filePath(QStringLiteral("Velmora"));
    ASSERT_TRUE(QFile::copy(kProgram, copy));
    // A module in the working directory must not be picked up instead.
    QDir(root.path()).mkpath(QStringLiteral("cwd/data"));
    QFile::copy(QStringLiteral(VELMORA_BINARY_DIR "/data/app.so"),
                root.path() + QStringLiteral("/cwd/data/app.so"));
    QProcess p;
    p.setProcessEnvironment(isolatedEnvironment(root.path()));
    p.setWorkingDirectory(root.path() + QStringLiteral("/cwd"));
    p.start(copy, {});
    EXPECT_EQ(exitCodeOf(p), 1);
}

TEST(Program, AMissingTrustRootEndsTheStartUpWithTwoFatalEntries) {
    QTemporaryDir root;
    const QString copy = QDir(root.path()).filePath(QStringLiteral("Velmora"));
    ASSERT_TRUE(QFile::copy(kProgram, copy));
    QDir(root.path()).mkpath(QStringLiteral("data/assets/images"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_BINARY_DIR "/data/app.so"),
                            root.path() + QStringLiteral("/data/app.so")));
    QProcess p;
    p.setProcessEnvironment(isolatedEnvironment(root.path()));
    p.start(copy, {});
    EXPECT_EQ(exitCodeOf(p), 1);
    QFile log(root.path() + QStringLiteral("/data/Velmora/Velmora/logs/velmora_log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[FATAL] Не удалось загрузить корневой сертификат TLS\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[FATAL] Необработанная ошибка\n"))) << text.toStdString();
    QFile boxes(root.path() + QStringLiteral("/boxes.txt"));
    ASSERT_TRUE(boxes.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(boxes.readAll())
                    .startsWith(QStringLiteral("Ошибка Velmora:\nНеобработанная ошибка: ")));
}

// Where the instance of a run in isolatedEnvironment() keeps its lock and socket: beside its data.
QString instanceFolder(const QString& root) {
    return root + QStringLiteral("/data/Velmora/Velmora/instance");
}

TEST(Program, HandsItsArgumentsToTheRunningInstanceAsUtf8) {
    QTemporaryDir root;
    // Stand in for the running instance: hold its lock and answer on its socket.
    ASSERT_TRUE(QDir().mkpath(instanceFolder(root.path())));
    ASSERT_TRUE(QFile::setPermissions(instanceFolder(root.path()), QFileDevice::ReadOwner |
                                                                       QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner));
    QLockFile lock(
        QDir(instanceFolder(root.path())).filePath(QStringLiteral("velmora_single_instance.lock")));
    ASSERT_TRUE(lock.tryLock(0));
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(
        server.listen(QDir(instanceFolder(root.path())).filePath(QStringLiteral("velmora_single_instance"))));
    QByteArray received;
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&] {
        QLocalSocket* s = server.nextPendingConnection();
        QObject::connect(s, &QLocalSocket::readyRead, s, [&received, s] {
            received += s->readAll();
            if (received.size() >= 8 &&
                received.size() >= 8 + qFromBigEndian<quint32>(received.constData() + 4)) {
                s->write(QByteArray(1, velmora::runner::kHandOverAck));
                s->flush();
            }
        });
    });

    QProcess p;
    p.setProcessEnvironment(isolatedEnvironment(root.path()));
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QByteArray cyrillic = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
    // The shell passes the raw bytes: Cyrillic, an invalid sequence and one with a blank.
    p.setProgram(QStringLiteral("/bin/sh"));
    p.setArguments({QStringLiteral("-c"),
                    QStringLiteral("exec \"$0\" \"$1\" \"$(printf 'bad\\377')\" \"$2\""), kProgram,
                    QString::fromUtf8(cyrillic), QStringLiteral("a b")});
    p.start();
    ASSERT_TRUE(velmora::test::waitUntil([&] { return p.state() == QProcess::NotRunning; },
                                         std::chrono::seconds(20)));
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    ASSERT_TRUE(received.startsWith("VMSI")) << received.toHex().toStdString();
    const QList<QByteArray> parts = received.mid(8).chopped(1).split('\0');
    ASSERT_EQ(parts.size(), 3) << received.toStdString();
    EXPECT_EQ(parts[0], cyrillic);
    EXPECT_EQ(parts[1], QByteArray());
    EXPECT_EQ(parts[2], QByteArray("a b"));
    // The second instance writes nothing to the log.
    EXPECT_FALSE(QFile::exists(root.path() + QStringLiteral("/data/Velmora/Velmora/logs/velmora_log.txt")));
}

// Without a runtime folder, the folders of Qt and of ours in the temporary folder may belong to
// another user: the program starts all the same, its instance beside its data, and a second start
// with more arguments than one hand-over holds still reaches it.
TEST(Program, AFolderAnotherUserTookDoesNotKeepItFromStarting) {
    QTemporaryDir root;
    QProcessEnvironment env = isolatedEnvironment(root.path());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString own = QStringLiteral("velmora-") + QString::number(::geteuid());
    // Qt's own fallback and ours, both made first by someone else.
    const QString qtFallback =
        QStringLiteral("runtime-") + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    for (const QString& name : {qtFallback, own}) {
        const QString taken = QDir(root.path()).filePath(name);
        ASSERT_TRUE(QDir().mkdir(taken));
        // As root the folder goes to nobody; otherwise its mode stands in for that.
        ASSERT_EQ(::geteuid() == 0 ? ::chown(QFile::encodeName(taken).constData(), 65534, 65534)
                                   : ::chmod(QFile::encodeName(taken).constData(), 0755),
                  0);
    }

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(kProgram, {});
    const QString socket =
        QDir(instanceFolder(root.path())).filePath(QStringLiteral("velmora_single_instance"));
    ASSERT_TRUE(velmora::test::waitUntil(
        [&] { return QFileInfo::exists(socket) || first.state() == QProcess::NotRunning; },
        std::chrono::seconds(20)));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();

    QStringList many;
    for (int i = 0; i < 12; ++i) {
        many << QString(100 * 1024, QLatin1Char('a')); // 1.2 MiB in all
    }
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(kProgram, many);
    EXPECT_EQ(exitCodeOf(second), 0) << second.readAll().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(5000);
}

} // namespace
