#pragma once
// The JSON data files of the application in "<application-support>/data". The disk work runs on
// one background thread, in the order of the calls, so two writes of a file never share its
// temporary file and a read sees every write started before it.

#include "platform/stores/regular_file.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <optional>

namespace velmora {

class JsonFileStore {
public:
    static constexpr const char* kDataFolder = "data";

    // The files live in "<baseDirectory>/data"; an empty base makes every call fail.
    explicit JsonFileStore(QString baseDirectory);
    // Waits for the disk work already asked for.
    ~JsonFileStore();
    JsonFileStore(const JsonFileStore&) = delete;
    JsonFileStore& operator=(const JsonFileStore&) = delete;

    // The application-support directory of the current user.
    static QString standardBaseDirectory();

    // The file's whole text, or nothing when it does not exist or cannot be read. A file that is
    // not a regular one, or is larger than maxBytes, is not read but moved aside as an unreadable
    // one is ("<file>.unreadable-<time>"), so that the next save cannot destroy it.
    QCoro::Task<std::optional<QString>> read(QString fileName);
    // True when the file now holds the text (written through "<file>.tmp" and renamed over it).
    QCoro::Task<bool> write(QString fileName, QString text);

    struct FileText {
        QString text;
        QByteArray bytes; // as on the disk
        bool validUtf8 = true;
    };
    QCoro::Task<std::optional<FileText>> readText(QString fileName,
                                                  qint64 maxBytes = files::kMaxProjectsBytes);
    // The same without the text: only the bytes (a large file is not held twice).
    QCoro::Task<std::optional<QByteArray>> readBytes(QString fileName,
                                                     qint64 maxBytes = files::kMaxProjectsBytes);
    // The same handed to piece on the disk thread as it is read, a piece at a time (see
    // files::readRegularFileInPieces): read is false where readBytes gives nothing, stopped when
    // a piece ended the reading.
    struct PiecesOutcome {
        bool read = false;
        bool stopped = false;
    };
    using Piece = std::function<bool(QByteArrayView)>;
    QCoro::Task<PiecesOutcome> readInPieces(QString fileName, qint64 maxBytes, qint64 pieceBytes,
                                            Piece piece);
    QCoro::Task<bool> writeUtf8(QString fileName, QByteArray utf8);
    struct WriteOutcome {
        bool written = false;
        QString error; // what failed, naming the file
    };
    QCoro::Task<WriteOutcome> writeUtf8Checked(QString fileName, QByteArray utf8);
    // The same on the calling thread, after the disk work already asked for (the end of the run).
    WriteOutcome writeUtf8Now(const QString& fileName, const QByteArray& utf8);

    // Keeps the given bytes of a file that could not be read beside it, before anything may
    // overwrite it. True when the copy exists.
    QCoro::Task<bool> keepUnreadableCopy(QString fileName, QByteArray bytes);
    // The same, with the copy's path; none when there is no copy.
    QCoro::Task<std::optional<QString>> keepUnreadableCopyAt(QString fileName, QByteArray bytes);
    // Where the file is (or would be); empty without a base directory.
    QString pathOf(const QString& fileName) const;

    const QString& baseDirectory() const { return m_base; }

    // Blocks until the disk work already asked for is done (at the end of the run).
    void finishPendingWork();

    // Files written since the start (benchmarks and tests count disk writes with it).
    int writeCount() const { return m_writes.load(); }

private:
    template <typename R, typename F> QFuture<R> onDiskThread(F work);
    QFuture<std::optional<FileText>> startRead(const QString& fileName, qint64 maxBytes, bool withText);
    QFuture<PiecesOutcome> startReadInPieces(const QString& fileName, qint64 maxBytes, qint64 pieceBytes,
                                             Piece piece);
    QFuture<WriteOutcome> startWrite(const QString& fileName, const QByteArray& utf8);
    WriteOutcome writeOnThisThread(const QString& fileName, const QByteArray& utf8);
    QFuture<bool> startKeepCopy(const QString& fileName, const QByteArray& bytes);
    // "<base>/data", created when missing; nothing when it cannot be had. Runs on the disk thread.
    static std::optional<QString> directory(const QString& base);

    QString m_base;
    std::atomic<int> m_writes{0};
    // One thread, first in first out: the order of the calls is the order on the disk.
    QThreadPool m_disk;
};

} // namespace velmora
