/*
 * Writes files so that the target holds either its old content or the complete new one: data goes
 * to a temporary file beside it, is forced to the disk, and is then renamed over the target. The
 * same steps store copies of unreadable content, while a file can also be moved aside by a rename
 * alone. Failures come back as a result, with a text where the caller passes a place for it. The
 * disk sync is reached through a replaceable function that all writes share.
 */
#include "platform/stores/atomic_file.h"

#include "platform/crypto/crypto.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <atomic>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora::files {

namespace {

void setError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

bool systemDiskSync(int handle) {
#ifdef Q_OS_WIN
    return _commit(handle) == 0;
#else
    return ::fsync(handle) == 0;
#endif
}

// Atomic, because a write on one thread may read it while another thread replaces it.
std::atomic<DiskSync> currentDiskSync{&systemDiskSync};

// flush() hands QFile's own buffer to the system first; the sync can only cover what the system
// already has.
bool flushToDisk(QFile& file) {
    return file.flush() && currentDiskSync.load()(file.handle());
}

bool renameOver(const QString& from, const QString& to, QString* error) {
#ifdef Q_OS_WIN
    // Write-through makes the call return only after the move has reached the disk, the
    // counterpart of the folder sync in the other branch.
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        setError(error,
                 QStringLiteral("cannot replace %1 (error %2)").arg(to, QString::number(GetLastError())));
        return false;
    }
    return true;
#else
    // rename(2) replaces the target in one step; QFile::rename would refuse an existing target.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        setError(
            error,
            QStringLiteral("cannot replace %1: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // Make the new directory entry itself durable; a failure here does not undo the rename.
    const int dir = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
#endif
}

} // namespace

// Returns the previous function so the caller can put it back; null selects the system's sync.
DiskSync setDiskSync(DiskSync sync) {
    return currentDiskSync.exchange(sync ? sync : &systemDiskSync);
}

bool ensureDirectory(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        setError(error, QStringLiteral("%1 exists and is not a folder").arg(path));
        return false;
    }
#ifdef Q_OS_WIN
    if (!info.isDir() && (!QDir().mkpath(path) || !QFileInfo(path).isDir())) {
        setError(error, QStringLiteral("cannot create the folder %1").arg(path));
        return false;
    }
#else
    if (!info.isDir()) {
        // Each missing folder is made open to the owner only; those that exist stay as they are.
        const QString absolute = QDir::cleanPath(info.absoluteFilePath());
        // Starts behind the leading slash, so "/a/b" makes "/a" first and then "/a/b".
        qsizetype from = 1;
        for (;;) {
            const qsizetype slash = absolute.indexOf(QLatin1Char('/'), from);
            const QString part = slash < 0 ? absolute : absolute.left(slash);
            // EEXIST is accepted because another process may create the folder between the check
            // and mkdir.
            if (!QFileInfo(part).isDir() && ::mkdir(QFile::encodeName(part).constData(), S_IRWXU) != 0 &&
                errno != EEXIST) {
                setError(error, QStringLiteral("cannot create the folder %1: %2")
                                    .arg(part, QString::fromLocal8Bit(std::strerror(errno))));
                return false;
            }
            if (slash < 0) {
                break;
            }
            from = slash + 1;
        }
        // Catches what EEXIST let pass, such as a file standing where the last folder should be.
        if (!QFileInfo(path).isDir()) {
            setError(error, QStringLiteral("cannot create the folder %1").arg(path));
            return false;
        }
    }
    // A folder of an earlier version was open to every user; the failure of a folder that is
    // not ours to change is no reason to stop.
    ::chmod(QFile::encodeName(path).constData(), S_IRWXU);
#endif
    return true;
}

// Until the rename, a failure leaves the target untouched; a leftover temporary file is removed by
// the next call. The temporary name is fixed, so callers must not write the same path twice at
// once. The folder must already exist.
bool replaceFileAtomically(const QString& path, QByteArrayView data, QString* error) {
    const QString tmpPath = path + QStringLiteral(".tmp");
    if (QFileInfo(tmpPath).isDir()) {
        setError(error, QStringLiteral("%1 is a folder").arg(tmpPath));
        return false;
    }
    QFile::remove(tmpPath); // an earlier failed write's leftover; its permissions are not ours
    QFile tmp(tmpPath);
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        setError(error, QStringLiteral("cannot create %1: %2").arg(tmpPath, tmp.errorString()));
        return false;
    }
    qint64 done = 0;
    // write() may take fewer bytes than offered, so the rest is offered again. Empty data skips
    // the loop and yields an empty file.
    while (done < data.size()) {
        const qint64 n = tmp.write(data.data() + done, data.size() - done);
        if (n <= 0) {
            setError(error, QStringLiteral("cannot write %1: %2").arg(tmpPath, tmp.errorString()));
            return false;
        }
        done += n;
    }
    // Must come before the rename: otherwise a power cut could leave the new name on content that
    // never reached the disk.
    if (!flushToDisk(tmp)) {
        setError(error, QStringLiteral("cannot flush %1 to the disk").arg(tmpPath));
        return false;
    }
    // Closed first, since Windows can refuse to move a file that is still open.
    tmp.close();
    return renameOver(tmpPath, path, error);
}

// The name ends in the first 8 hex digits of the content's SHA-256, so saving the same bytes again
// finds the earlier copy instead of adding another. The original stays where it is.
std::optional<QString> keepUnreadableCopy(const QString& path, QByteArrayView bytes) {
    const QString copy =
        path + QStringLiteral(".unreadable-") + QString::fromLatin1(crypto::sha256(bytes).toHex().left(8));
    if (QFileInfo::exists(copy)) {
        return copy;
    }
    if (!replaceFileAtomically(copy, bytes)) {
        return std::nullopt;
    }
    return copy;
}

// Needs no access to the content, as it only renames. The UTC time down to milliseconds keeps
// names from different moments apart; on failure the file stays in place.
std::optional<QString> moveUnreadableAside(const QString& path) {
    const QString aside = path + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz"));
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        return std::nullopt;
    }
    return aside;
}

// Returns text even for malformed input, with replacement characters for the bad bytes, so a
// caller that must reject such input has to pass valid and check it.
QString decodeUtf8(QByteArrayView bytes, bool* valid) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (valid) {
        *valid = !decoder.hasError();
    }
    return text;
}

} // namespace velmora::files
