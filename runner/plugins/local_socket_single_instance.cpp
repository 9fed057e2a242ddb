#include "plugins/local_socket_single_instance.h"

#include <QCoro/QCoroLocalSocket>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QtEndian>

#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

LocalSocketSingleInstance::LocalSocketSingleInstance(QString folder) {
    if (!folder.isEmpty()) {
        m_folders << folder;
    }
}

LocalSocketSingleInstance::LocalSocketSingleInstance(QStringList folders) : m_folders(std::move(folders)) {}

LocalSocketSingleInstance::~LocalSocketSingleInstance() {
    if (m_server) {
        m_server->close();
    }
    // Gone before the lock is given up, so the next holder never finds it naming a dead socket.
    if (!m_whereFile.isEmpty()) {
        QFile::remove(m_whereFile);
    }
}

namespace {

QString whereFileOf(const QString& lockFolder, const QString& name) {
    return QDir(lockFolder).absoluteFilePath(name + QStringLiteral(".where"));
}

// The socket path a file beside the lock names; nothing when there is none that reads.
std::optional<QString> readWhereFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QString where = QFile::decodeName(file.read(4096));
    if (where.isEmpty() || !QDir::isAbsolutePath(where)) {
        return std::nullopt;
    }
    return where;
}

// Written whole or not at all: a later start may read it at any moment.
bool writeWhereFile(const QString& path, const QString& socketPath) {
    const QString temporary = path + QStringLiteral(".tmp");
    QFile::remove(temporary);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(QFile::encodeName(socketPath)) < 0 || !file.flush()) {
        QFile::remove(temporary);
        return false;
    }
    file.close();
#ifdef Q_OS_UNIX
    const bool renamed =
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0;
#else
    QFile::remove(path);
    const bool renamed = QFile::rename(temporary, path);
#endif
    if (!renamed) {
        QFile::remove(temporary);
    }
    return renamed;
}

} // namespace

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

[[noreturn]] void refuse(const QString& text) {
    throw plugins::SingleInstanceRefused(text.toStdString());
}

// Makes the folder of the lock when it is missing and closes it to others when it is ours and
// open (an earlier version, or a umask, may have left it so). One that cannot be trusted ends
// the start with a text for the user: running anywhere else would let a start in another
// environment find another lock and run a second instance on the same data.
void trustLockFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        throw plugins::SingleInstanceUnavailable("the single-instance folder " + folder.toStdString() +
                                                 " cannot be made: " + std::strerror(errno));
    }
    const auto refuseLink = [&] {
        refuse(QStringLiteral("Папка «%1» — это ссылка, а Velmora хранит в ней то, что нельзя доверить "
                              "чужой папке. Удалите ссылку и запустите программу ещё раз.")
                   .arg(folder));
    };
    struct stat seen {};
    if (::lstat(path.constData(), &seen) != 0) {
        throw plugins::SingleInstanceUnavailable("the single-instance folder " + folder.toStdString() +
                                                 " is missing");
    }
    if (S_ISLNK(seen.st_mode)) {
        refuseLink();
    }
    if (!S_ISDIR(seen.st_mode)) {
        refuse(QStringLiteral("На месте папки «%1» находится файл. Удалите или переименуйте его и "
                              "запустите программу ещё раз.")
                   .arg(folder));
    }
    // Opened without following a link: what is checked and repaired is the folder itself, even
    // should someone swap it meanwhile.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR) {
            refuseLink();
        }
        throw plugins::SingleInstanceUnavailable("the single-instance folder " + folder.toStdString() +
                                                 " cannot be opened: " + std::strerror(errno));
    }
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    const bool others = known && info.st_uid != ::geteuid();
    const bool closed = known && !others && ((info.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    const int error = errno;
    ::close(fd);
    if (others) {
        refuse(QStringLiteral("Папка «%1» принадлежит другому пользователю, и Velmora ей не доверяет. "
                              "Удалите эту папку (может понадобиться администратор) и запустите "
                              "программу ещё раз.")
                   .arg(folder));
    }
    if (!closed) {
        refuse(QStringLiteral("Папку «%1» не удалось закрыть от других пользователей (%2). Оставьте доступ "
                              "к ней только себе и запустите программу ещё раз.")
                   .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
    }
}

} // namespace
#endif

QStringList LocalSocketSingleInstance::privateFolderCandidates() {
    QStringList folders;
    // The program's data decides which instance runs for a user: every start on this home finds
    // the same folder, whatever its environment's runtime folder.
    if (const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        !data.isEmpty()) {
        folders << QDir(data).absoluteFilePath(QStringLiteral("instance"));
    }
#ifdef Q_OS_UNIX
    const QString own = QStringLiteral("velmora-") + QString::number(::geteuid());
    folders << QDir(QDir::tempPath()).absoluteFilePath(own);
    const QString home = QDir::homePath();
    if (!home.isEmpty() && home != QDir::rootPath()) {
        folders << QDir(home).absoluteFilePath(QStringLiteral(".cache/") + own);
    }
#else
    folders << QDir::tempPath();
#endif
    return folders;
}

std::vector<LocalSocketSingleInstance::Candidate> LocalSocketSingleInstance::candidates() const {
    std::vector<Candidate> out;
    if (!m_folders.isEmpty()) {
        for (const QString& folder : m_folders) {
            out.push_back({folder, false});
        }
        return out;
    }
    for (const QString& folder : privateFolderCandidates()) {
        out.push_back({folder, true});
    }
    return out;
}

std::optional<std::pair<QString, size_t>>
LocalSocketSingleInstance::usableFolder(const std::vector<Candidate>& all, size_t from,
                                        QStringList* refused) const {
    for (size_t i = from; i < all.size(); ++i) {
        const Candidate& c = all[i];
#ifdef Q_OS_UNIX
        if (c.ours) {
            QDir().mkpath(QFileInfo(c.folder).absolutePath());
        }
        const auto why = unusableFolder(c.folder, c.ours);
        if (!why) {
            return std::make_pair(c.folder, i);
        }
        if (refused) {
            *refused << c.folder + QStringLiteral(" is ") + *why;
        }
#else
        // Windows: a per-user temporary folder; the pipe itself is restricted to the user below.
        if (c.ours) {
            QDir().mkpath(c.folder);
        }
        if (QFileInfo(c.folder).isDir()) {
            return std::make_pair(c.folder, i);
        }
        if (refused) {
            *refused << c.folder + QStringLiteral(" is missing");
        }
#endif
    }
    return std::nullopt;
}

QCoro::Task<bool> LocalSocketSingleInstance::ensureSingleInstance(QString name, QStringList arguments) {
    const std::vector<Candidate> all = candidates();
    if (all.empty()) {
        throw plugins::SingleInstanceUnavailable("no folder for the single-instance lock");
    }
    // The lock lives in the first folder and nowhere else, so that every start on this home finds
    // it whatever its environment; only the socket may go further down the list.
    const QString folder = all.front().folder;
#ifdef Q_OS_UNIX
    trustLockFolder(folder);
#else
    QDir().mkpath(folder);
    if (!QFileInfo(folder).isDir()) {
        throw plugins::SingleInstanceUnavailable("the single-instance folder " + folder.toStdString() +
                                                 " is missing");
    }
#endif
#ifdef Q_OS_UNIX
    const QString besideLock = QDir(folder).absoluteFilePath(name);
#else
    // Pipe names are machine-wide: the user's name keeps another user's instance apart.
    const QString besideLock = name + QLatin1Char('_') + qEnvironmentVariable("USERNAME");
#endif
    const QByteArray message = encodeHandOver(arguments);
    const QDeadlineTimer deadline(handOverDeadline);
    const QString lockPath = QDir(folder).absoluteFilePath(name + QStringLiteral(".lock"));
    auto lock = std::make_unique<QLockFile>(lockPath);
    // Held for the whole run: age alone must never make it look abandoned.
    lock->setStaleLockTime(0);
    for (;;) {
        // Only the lock holder may clear a socket left by a killed instance and listen.
        if (lock->tryLock(0)) {
            m_lock = std::move(lock);
            try {
                listenSomewhere(name, all, 0, folder);
            } catch (...) {
                m_lock.reset();
                throw;
            }
            co_return true;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            throw plugins::SingleInstanceUnavailable("cannot create the single-instance lock in " +
                                                     folder.toStdString());
        }
        // A home shared between computers: an instance there can neither be reached from here nor
        // be told dead by its process id, so only the user can say whether it still runs.
        qint64 pid = 0;
        QString host;
        QString application;
        if (lock->getLockInfo(&pid, &host, &application) && !host.isEmpty() &&
            host != QSysInfo::machineHostName()) {
            throw plugins::SingleInstanceRefused(
                QStringLiteral("Velmora уже запущена на компьютере «%1» с этой же домашней папкой. Закройте "
                               "её там и запустите программу ещё раз. Если на том компьютере она уже не "
                               "работает, удалите файл «%2».")
                    .arg(host, QDir::toNativeSeparators(lockPath))
                    .toStdString());
        }
        // The holder runs, or is starting and not yet listening. Read again on every attempt: it
        // names a socket elsewhere only once it listens there.
        const QString path = readWhereFile(whereFileOf(folder, name)).value_or(besideLock);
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

void LocalSocketSingleInstance::listenSomewhere(const QString& name, const std::vector<Candidate>& all,
                                                size_t lockIndex, const QString& lockFolder) {
    const QString whereFile = whereFileOf(lockFolder, name);
#ifdef Q_OS_UNIX
    QStringList failures;
    std::optional<std::pair<QString, size_t>> place = std::make_pair(lockFolder, lockIndex);
    while (place) {
        const QString path = QDir(place->first).absoluteFilePath(name);
        if (listen(path)) {
            if (place->first == lockFolder) {
                // One a killed instance left would send later starts astray.
                QFile::remove(whereFile);
                return;
            }
            if (writeWhereFile(whereFile, path)) {
                m_whereFile = whereFile;
                return;
            }
            failures << path + QStringLiteral(": cannot be named beside the lock");
            m_server->close();
        } else {
            failures << path + QStringLiteral(": ") + m_server->errorString();
        }
        place = usableFolder(all, place->second + 1, nullptr);
    }
    throw plugins::SingleInstanceUnavailable("cannot listen for later starts: " +
                                             failures.join(QStringLiteral("; ")).toStdString());
#else
    Q_UNUSED(all);
    Q_UNUSED(lockIndex);
    Q_UNUSED(whereFile);
    const QString path = name + QLatin1Char('_') + qEnvironmentVariable("USERNAME");
    if (!listen(path)) {
        throw plugins::SingleInstanceUnavailable("cannot listen for later starts: " +
                                                 m_server->errorString().toStdString());
    }
#endif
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
