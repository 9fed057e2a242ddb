#pragma once
// The one way the program opens a file it did not choose just now (its settings, data files, log
// and configuration): only a regular file, or a symbolic link to one, is opened, without ever
// waiting (a FIFO, a device or a socket in its place is refused before it is opened), and a read
// takes at most a cap that fits the file's kind, so neither a special nor a huge file can stall
// or swamp the program.

#include <QByteArray>
#include <QString>

#include <functional>

namespace velmora::files {

// The caps of the files read at start or when a section opens.
inline constexpr qint64 kMaxPreferencesBytes = 8 * 1024 * 1024;
inline constexpr qint64 kMaxEnvBytes = 64 * 1024;
inline constexpr qint64 kMaxProjectsBytes = 128 * 1024 * 1024;
inline constexpr qint64 kMaxMockProjectBytes = 16 * 1024 * 1024;

enum class ReadStatus {
    Ok,
    Missing,
    // Not a regular file, or larger than its cap: left unread.
    Refused,
    // A regular file that could not be read (permissions, a disk error), or a folder.
    Failed,
};

struct ReadResult {
    ReadStatus status = ReadStatus::Missing;
    QByteArray bytes;
    QString error;
};

// The whole file when it is a regular file of at most maxBytes.
ReadResult readRegularFile(const QString& path, qint64 maxBytes);

// The same file handed to piece as it is read, a piece of up to pieceBytes at a time (bytes stays
// empty): a large file is never held whole. Refused as above once it turns out larger than
// maxBytes, after the pieces before. A piece that returns false ends the reading (Ok, stopped).
struct PiecesRead {
    ReadStatus status = ReadStatus::Missing;
    QString error;
    bool stopped = false;
};
PiecesRead readRegularFileInPieces(const QString& path, qint64 maxBytes, qint64 pieceBytes,
                                   const std::function<bool(QByteArrayView)>& piece);

struct OpenedFile {
    ReadStatus status = ReadStatus::Missing; // Ok: fd is open and owned by the caller
    int fd = -1;
    qint64 size = 0;
    QString error;
};

enum class OpenFor {
    Reading,
    // Created when missing, with the owner's permissions only (an existing file is narrowed to them).
    AppendingPrivately,
};

// Opens the path only when it is a regular file (following symbolic links), never blocking.
// Refused: something else stands there. The descriptor is in blocking mode once opened.
OpenedFile openRegularFile(const QString& path, OpenFor purpose);

} // namespace velmora::files
