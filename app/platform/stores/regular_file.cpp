#include "platform/stores/regular_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace velmora::files {

namespace {

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

#ifdef Q_OS_WIN
using StatBuffer = struct _stat64;
int statPath(const QString& path, StatBuffer* st) {
    return ::_wstat64(reinterpret_cast<const wchar_t*>(path.utf16()), st);
}
int statFd(int fd, StatBuffer* st) {
    return ::_fstat64(fd, st);
}
int openPath(const QString& path, OpenFor purpose, bool create) {
    const int flags =
        purpose == OpenFor::Reading
            ? (_O_RDONLY | _O_BINARY | _O_NOINHERIT)
            : (_O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT | (create ? _O_EXCL : 0));
    return ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()), flags, _S_IREAD | _S_IWRITE);
}
void closeFd(int fd) {
    ::_close(fd);
}
#else
using StatBuffer = struct stat;
int statPath(const QString& path, StatBuffer* st) {
    return ::stat(QFile::encodeName(path).constData(), st);
}
int statFd(int fd, StatBuffer* st) {
    return ::fstat(fd, st);
}
int openPath(const QString& path, OpenFor purpose, bool create) {
    // O_NONBLOCK: should a FIFO take the regular file's place between the check and the open,
    // the open still returns at once (and the check of the descriptor refuses it).
    const int common = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int flags = purpose == OpenFor::Reading
                          ? (O_RDONLY | common)
                          : (O_WRONLY | O_APPEND | O_CREAT | (create ? O_EXCL : 0) | common);
    return ::open(QFile::encodeName(path).constData(), flags, S_IRUSR | S_IWUSR);
}
void closeFd(int fd) {
    ::close(fd);
}
#endif

bool isRegular(const StatBuffer& st) {
    return (st.st_mode & S_IFMT) == S_IFREG;
}

QString refusedText(const QString& path) {
    return QStringLiteral("%1 is not a regular file").arg(path);
}

// One read into data: the bytes read, 0 at the end, -1 when it failed (errno says why). A read
// a signal cut short is made again.
qint64 readSome(int fd, char* data, qint64 size) {
    for (;;) {
#ifdef Q_OS_WIN
        const auto n = ::_read(fd, data, unsigned(std::min<qint64>(size, 1 << 30)));
#else
        const auto n = ::read(fd, data, size_t(size));
#endif
        if (n >= 0 || errno != EINTR) {
            return qint64(n);
        }
    }
}

QString tooLargeText(const QString& path, qint64 maxBytes) {
    return QStringLiteral("%1 is larger than %2 bytes").arg(path, QString::number(maxBytes));
}

// A read that failed part way: the file is closed and the result says why.
template <class Result> void readFailed(Result& result, int fd, const QString& path) {
    const int code = errno;
    closeFd(fd);
    result.status = ReadStatus::Failed;
    result.error = QStringLiteral("%1: %2").arg(path, systemError(code));
}

// Refused for being larger than maxBytes.
template <class Result> void refuseTooLarge(Result& result, const QString& path, qint64 maxBytes) {
    result.status = ReadStatus::Refused;
    result.error = tooLargeText(path, maxBytes);
}

// The file opened for reading when it is a regular file of at most maxBytes; otherwise nothing, and
// the result says why.
template <class Result>
std::optional<OpenedFile> openToRead(const QString& path, qint64 maxBytes, Result& result) {
    const OpenedFile opened = openRegularFile(path, OpenFor::Reading);
    result.status = opened.status;
    result.error = opened.error;
    if (opened.status != ReadStatus::Ok) {
        return std::nullopt;
    }
    if (opened.size > maxBytes) {
        closeFd(opened.fd);
        refuseTooLarge(result, path, maxBytes);
        return std::nullopt;
    }
    return opened;
}

} // namespace

OpenedFile openRegularFile(const QString& path, OpenFor purpose) {
    OpenedFile out;
    StatBuffer st{};
    // Checked before the open, so that nothing but a regular file is ever opened (opening some
    // devices has effects of its own).
    bool create = false;
    if (statPath(path, &st) != 0) {
        const int code = errno;
        if (code != ENOENT || purpose == OpenFor::Reading) {
            // A dangling symbolic link reads as missing too.
            out.status = code == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
            out.error = QStringLiteral("%1: %2").arg(path, systemError(code));
            return out;
        }
        // Made new, never through a link that points nowhere yet.
        create = true;
    } else if ((st.st_mode & S_IFMT) == S_IFDIR) {
        // A folder is no file to refuse but one that cannot be read.
        out.status = ReadStatus::Failed;
        out.error = QStringLiteral("%1 is a folder").arg(path);
        return out;
    } else if (!isRegular(st)) {
        out.status = ReadStatus::Refused;
        out.error = refusedText(path);
        return out;
    }
    const int fd = openPath(path, purpose, create);
    if (fd < 0) {
        const int code = errno;
        out.status = code == ENOENT   ? ReadStatus::Missing
                     : code == ENXIO  ? ReadStatus::Refused // a FIFO without a reader
                     : code == EEXIST ? ReadStatus::Refused // a link or file appeared meanwhile
                                      : ReadStatus::Failed;
        out.error = QStringLiteral("%1: %2").arg(path, systemError(code));
        return out;
    }
    if (statFd(fd, &st) != 0 || !isRegular(st)) {
        closeFd(fd);
        out.status = ReadStatus::Refused;
        out.error = refusedText(path);
        return out;
    }
#ifndef Q_OS_WIN
    // A regular file never blocks; the flag is cleared so that the caller sees plain I/O.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    if (purpose == OpenFor::AppendingPrivately && (st.st_mode & 0777) != (S_IRUSR | S_IWUSR)) {
        ::fchmod(fd, S_IRUSR | S_IWUSR); // a file of an earlier version was readable by others
    }
#endif
    out.status = ReadStatus::Ok;
    out.fd = fd;
    out.size = qint64(st.st_size);
    return out;
}

ReadResult readRegularFile(const QString& path, qint64 maxBytes) {
    ReadResult result;
    const std::optional<OpenedFile> opened = openToRead(path, maxBytes, result);
    if (!opened) {
        return result;
    }
    // The size is only a hint (the file may grow while it is read): one byte past the cap tells.
    QByteArray bytes;
    bytes.resize(qsizetype(opened->size) + 1);
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > maxBytes) {
                break;
            }
            bytes.resize(qsizetype(std::min(maxBytes + 1, std::max<qint64>(done * 2, 4096))));
        }
        const qint64 n = readSome(opened->fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            readFailed(result, opened->fd, path);
            return result;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    closeFd(opened->fd);
    if (done > maxBytes) {
        refuseTooLarge(result, path, maxBytes);
        return result;
    }
    bytes.truncate(qsizetype(done));
    result.bytes = std::move(bytes);
    return result;
}

PiecesRead readRegularFileInPieces(const QString& path, qint64 maxBytes, qint64 pieceBytes,
                                   const std::function<bool(QByteArrayView)>& piece) {
    PiecesRead result;
    const std::optional<OpenedFile> opened = openToRead(path, maxBytes, result);
    if (!opened) {
        return result;
    }
    QByteArray buffer(qsizetype(std::min(pieceBytes, std::max<qint64>(opened->size, 4096))),
                      Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        const qint64 n = readSome(opened->fd, buffer.data(), buffer.size());
        if (n < 0) {
            readFailed(result, opened->fd, path);
            return result;
        }
        if (n == 0) {
            break;
        }
        done += n;
        if (done > maxBytes) {
            // The file grew while it was read.
            closeFd(opened->fd);
            refuseTooLarge(result, path, maxBytes);
            return result;
        }
        if (!piece(QByteArrayView(buffer.constData(), qsizetype(n)))) {
            result.stopped = true;
            break;
        }
    }
    closeFd(opened->fd);
    return result;
}

} // namespace velmora::files
