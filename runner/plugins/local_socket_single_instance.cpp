#include "plugins/local_socket_single_instance.h"

#include <QCoro/QCoroLocalSocket>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora::runner {

namespace {

constexpr char kMagic[4] = {'V', 'M', 'S', 'I'};
constexpr qsizetype kHeaderSize = 8;
constexpr std::chrono::milliseconds kConnectionIdleLimit{5000};
constexpr std::chrono::milliseconds kRetryPause{50};

struct Decoded {
    bool complete = false;
    bool malformed = false;
    QStringList arguments;
};

Decoded decodeHandOver(const QByteArray& buffer) {
    Decoded out;
    if (buffer.size() < kHeaderSize) {
        out.malformed = !QByteArray(kMagic, 4).startsWith(buffer.left(4));
        return out;
    }
    if (!buffer.startsWith(QByteArray(kMagic, 4))) {
        out.malformed = true;
        return out;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.constData() + 4);
    if (length > kMaxHandOverPayload || buffer.size() > kHeaderSize + qsizetype(length)) {
        out.malformed = true;
        return out;
    }
    if (buffer.size() < kHeaderSize + qsizetype(length)) {
        return out;
    }
    const QByteArray payload = buffer.mid(kHeaderSize);
    if (!payload.isEmpty() && !payload.endsWith('\0')) {
        out.malformed = true;
        return out;
    }
    out.complete = true;
    if (!payload.isEmpty()) {
        for (const QByteArray& part : payload.chopped(1).split('\0')) {
            out.arguments << QString::fromUtf8(part);
        }
    }
    return out;
}

// One attempt to reach the running instance; true once it confirmed the hand-over.
QCoro::Task<bool> handOver(QString path, QByteArray message, QDeadlineTimer deadline) {
    QLocalSocket socket;
    auto remaining = [&] {
        return std::max(deadline.remainingTimeAsDuration(), std::chrono::nanoseconds(0));
    };
    auto ms = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(remaining()); };
    auto connected = [&] { return socket.state() == QLocalSocket::ConnectedState; };
    socket.setServerName(path);
    // A socket nobody listens on yet fails inside the call, and waiting for "connected" then would
    // sit out the whole deadline; only a full backlog leaves it connecting, asked again shortly.
    socket.connectToServer(QIODevice::ReadWrite);
    while (socket.state() == QLocalSocket::ConnectingState && !deadline.hasExpired()) {
        co_await qCoro(socket).waitForConnected(std::min(ms(), kRetryPause));
    }
    if (!connected()) {
        co_return false;
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0 && connected() && !deadline.hasExpired()) {
        const auto written = co_await qCoro(socket).waitForBytesWritten(ms());
        if (!written) {
            co_return false;
        }
    }
    // A holder that hung up without answering reads as "ready" at once: that ends this attempt.
    while (socket.bytesAvailable() < 1 && connected() && !deadline.hasExpired()) {
        const auto readable = co_await qCoro(socket).waitForReadyRead(ms());
        if (!readable) {
            co_return false;
        }
    }
    if (socket.bytesAvailable() < 1) {
        co_return false;
    }
    QByteArray answer = socket.read(1);
    socket.disconnectFromServer();
    co_return answer.size() == 1 && answer[0] == kHandOverAck;
}

} // namespace

QByteArray encodeHandOver(const QStringList& arguments) {
    QByteArray payload;
    for (const QString& argument : arguments) {
        const QByteArray bytes = argument.toUtf8();
        if (payload.size() + bytes.size() + 1 > kMaxHandOverPayload) {
            break;
        }
        payload += bytes;
        payload += '\0';
    }
    QByteArray out(kMagic, 4);
    char length[4];
    qToBigEndian<quint32>(quint32(payload.size()), length);
    out.append(length, 4);
    out += payload;
    return out;
}

LocalSocketSingleInstance::LocalSocketSingleInstance(QString folder) : m_folder(std::move(folder)) {}

LocalSocketSingleInstance::~LocalSocketSingleInstance() {
    if (m_server) {
        m_server->close();
    }
}

#ifdef Q_OS_UNIX
namespace {

// Why the folder cannot hold the socket, or nothing when it can. A missing folder of our own is
// made, for the user alone.
std::optional<QString> unusableFolder(const QString& folder, bool create) {
    if (folder.isEmpty()) {
        return QStringLiteral("not set");
    }
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        if (!create) {
            return QStringLiteral("missing");
        }
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
            return QStringLiteral("cannot be made: ") + QString::fromLocal8Bit(std::strerror(errno));
        }
        if (::lstat(path.constData(), &info) != 0) {
            return QStringLiteral("missing");
        }
    }
    if (!S_ISDIR(info.st_mode)) {
        return QStringLiteral("not a folder");
    }
    // Anyone else able to enter the folder could take the name or read the hand-over.
    if (info.st_uid != ::geteuid()) {
        return QStringLiteral("owned by another user");
    }
    if ((info.st_mode & 077) != 0) {
        return QStringLiteral("open to other users");
    }
    return std::nullopt;
}

} // namespace
#endif

QStringList LocalSocketSingleInstance::privateFolderCandidates() {
#ifdef Q_OS_UNIX
    const QString own = QStringLiteral("velmora-") + QString::number(::geteuid());
    QStringList folders;
    folders << qEnvironmentVariable("XDG_RUNTIME_DIR");
    folders << QDir(QDir::tempPath()).absoluteFilePath(own);
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QDir::rootPath()) {
        folders << QDir(home).absoluteFilePath(QStringLiteral(".cache/") + own);
    }
    return folders;
#else
    return {QDir::tempPath()};
#endif
}

QString LocalSocketSingleInstance::privateFolder() const {
#ifdef Q_OS_UNIX
    if (!m_folder.isEmpty()) {
        if (const auto why = unusableFolder(m_folder, false)) {
            throw plugins::SingleInstanceUnavailable("the folder " + m_folder.toStdString() + " is " +
                                                     why->toStdString());
        }
        return m_folder;
    }
    const QStringList candidates = privateFolderCandidates();
    QStringList refused;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        // The runtime folder belongs to the session; only our own are made.
        const bool ours = i > 0;
        if (ours) {
            QDir().mkpath(QFileInfo(candidates[i]).absolutePath());
        }
        const auto why = unusableFolder(candidates[i], ours);
        if (!why) {
            return candidates[i];
        }
        if (!candidates[i].isEmpty() || i > 0) {
            refused << candidates[i] + QStringLiteral(" is ") + *why;
        }
    }
    throw plugins::SingleInstanceUnavailable("no private folder for the single-instance socket (" +
                                             refused.join(QStringLiteral("; ")).toStdString() + ")");
#else
    // Windows: a per-user temporary folder; the pipe itself is restricted to the user below.
    return m_folder.isEmpty() ? QDir::tempPath() : m_folder;
#endif
}

QCoro::Task<bool> LocalSocketSingleInstance::ensureSingleInstance(QString name, QStringList arguments) {
    const QString folder = privateFolder();
#ifdef Q_OS_UNIX
    const QString path = QDir(folder).absoluteFilePath(name);
#else
    // Pipe names are machine-wide: the user's name keeps another user's instance apart.
    const QString path = name + QLatin1Char('_') + qEnvironmentVariable("USERNAME");
#endif
    const QByteArray message = encodeHandOver(arguments);
    const QDeadlineTimer deadline(handOverDeadline);
    auto lock = std::make_unique<QLockFile>(QDir(folder).absoluteFilePath(name + QStringLiteral(".lock")));
    // Held for the whole run: age alone must never make it look abandoned.
    lock->setStaleLockTime(0);
    for (;;) {
        // Only the lock holder may clear a socket left by a killed instance and listen.
        if (lock->tryLock(0)) {
            m_lock = std::move(lock);
            if (!listen(path)) {
                m_lock.reset();
                throw plugins::SingleInstanceUnavailable("cannot listen for later starts: " +
                                                         m_server->errorString().toStdString());
            }
            co_return true;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            throw plugins::SingleInstanceUnavailable("cannot create the single-instance lock in " +
                                                     folder.toStdString());
        }
        // The holder runs, or is starting and not yet listening.
        const bool handedOver = co_await handOver(path, message, deadline);
        if (handedOver) {
            co_return false;
        }
        if (deadline.hasExpired()) {
            throw plugins::SingleInstanceError("the running instance does not answer");
        }
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(kRetryPause);
        co_await pause;
    }
}

bool LocalSocketSingleInstance::listen(const QString& path) {
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(m_server.get(), &QLocalServer::newConnection, &m_context, [this] { accept(); });
    return m_server->listen(path);
}

void LocalSocketSingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto* buffer = new QByteArray;
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->start(kConnectionIdleLimit);
        QObject::connect(idle, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QObject::destroyed, &m_context, [buffer] { delete buffer; });
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, idle] {
            buffer->append(socket->readAll());
            const Decoded decoded = decodeHandOver(*buffer);
            if (decoded.malformed) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            if (!decoded.complete) {
                return;
            }
            idle->stop();
            socket->write(QByteArray(1, kHandOverAck));
            socket->disconnectFromServer();
            // Handed to the UI on the next turn, outside the socket's own signal.
            QTimer::singleShot(0, &m_context, [this, arguments = decoded.arguments] {
                if (m_onArgs) {
                    m_onArgs(arguments);
                }
            });
        });
    }
}

} // namespace velmora::runner
