#include "plugins/local_socket_single_instance.h"

#include <QCoro/QCoroLocalSocket>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#ifdef Q_OS_UNIX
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
    socket.setServerName(path);
    const auto connected = co_await qCoro(socket).connectToServer(QIODevice::ReadWrite, ms());
    if (!connected) {
        co_return false;
    }
    socket.write(message);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired()) {
        const auto written = co_await qCoro(socket).waitForBytesWritten(ms());
        if (!written) {
            co_return false;
        }
    }
    while (socket.bytesAvailable() < 1 && !deadline.hasExpired()) {
        const auto readable = co_await qCoro(socket).waitForReadyRead(ms());
        if (!readable) {
            co_return false;
        }
    }
    QByteArray answer = socket.read(1);
    socket.disconnectFromServer();
    co_return answer.size() == 1 && answer[0] == kHandOverAck;
}

} // namespace

QByteArray encodeHandOver(const QStringList& arguments) {
    QByteArray payload;
    for (const QString& argument : arguments) {
        payload += argument.toUtf8();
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

QString LocalSocketSingleInstance::privateFolder() const {
#ifdef Q_OS_UNIX
    const QString folder =
        m_folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : m_folder;
    struct stat info {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        throw plugins::SingleInstanceError("no runtime folder for the single-instance socket");
    }
    // Anyone else able to enter the folder could take the name or read the hand-over.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        throw plugins::SingleInstanceError("the runtime folder " + folder.toStdString() +
                                           " is not private to the user");
    }
    return folder;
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
                throw plugins::SingleInstanceError("cannot listen for later starts: " +
                                                   m_server->errorString().toStdString());
            }
            co_return true;
        }
        if (lock->error() != QLockFile::LockFailedError) {
            throw plugins::SingleInstanceError("cannot create the single-instance lock in " +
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
