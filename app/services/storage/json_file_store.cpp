/*
 * Reads and writes the files of one data folder, with the disk work queued on a single pool thread
 * so that jobs do not overlap. The coroutines queue their work through onDiskThread, mostly by way
 * of the plain start functions, and await the future it returns. writeUtf8Now differs: it waits
 * for the queue to empty and writes on the calling thread. Failures come back as empty results,
 * false or an error text.
 */
#include "services/storage/json_file_store.h"

#include "platform/stores/atomic_file.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>

#include <memory>

namespace velmora {

namespace {

QString filePath(const QString& dir, const QString& fileName) {
    return dir + QLatin1Char('/') + fileName;
}

} // namespace

JsonFileStore::JsonFileStore(QString baseDirectory) : m_base(std::move(baseDirectory)) {
    // One thread keeps jobs in the order they were started, so a read queued after a write sees
    // the written file. With more threads, two writes of one file could finish in the wrong order.
    m_disk.setMaxThreadCount(1);
}

JsonFileStore::~JsonFileStore() {
    // Queued writes hold a pointer to this object, so they must finish before its members are
    // destroyed.
    finishPendingWork();
}

QString JsonFileStore::standardBaseDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void JsonFileStore::finishPendingWork() {
    m_disk.waitForDone();
}

template <typename R, typename F> QFuture<R> JsonFileStore::onDiskThread(F work) {
    // QPromise can be moved but not copied; the shared pointer lets the job be copied and keeps
    // the promise alive until the job has run.
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    m_disk.start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// Creates the data folder if needed, so even a read may create it. An empty base means there is no
// place to store anything, and every operation then reports failure without touching the disk.
std::optional<QString> JsonFileStore::directory(const QString& base) {
    if (base.isEmpty()) {
        return std::nullopt;
    }
    const QString dir = base + QLatin1Char('/') + QLatin1String(kDataFolder);
    if (!files::ensureDirectory(dir)) {
        return std::nullopt;
    }
    return dir;
}

// The disk work is set going by plain functions: GCC 12 destroys lambda temporaries of a co_await
// expression twice, so coroutines here only await finished futures.
QFuture<std::optional<JsonFileStore::FileText>> JsonFileStore::startRead(const QString& fileName,
                                                                         qint64 maxBytes, bool withText) {
    using Result = std::optional<FileText>;
    // The job takes a copy of the base path and does not use the store object.
    return onDiskThread<Result>([base = m_base, fileName, maxBytes, withText]() -> Result {
        const auto dir = directory(base);
        if (!dir) {
            return std::nullopt;
        }
        const QString path = filePath(*dir, fileName);
        files::ReadResult read = files::readRegularFile(path, maxBytes);
        if (read.status == files::ReadStatus::Failed || read.status == files::ReadStatus::Refused) {
            // What cannot be read now may still be the user's data: out of the way of the next save.
            files::moveUnreadableAside(path);
        }
        // Every status but Ok gives the same empty result, so the caller cannot tell from it why
        // there is no content or whether the file was moved aside.
        if (read.status != files::ReadStatus::Ok) {
            return std::nullopt;
        }
        FileText out;
        // Without withText the decoding is saved: text and validUtf8 keep their initial values and
        // only bytes is filled.
        if (withText) {
            out.text = files::decodeUtf8(read.bytes, &out.validUtf8);
        }
        // Moved only after decoding, which still reads these bytes.
        out.bytes = std::move(read.bytes);
        return out;
    });
}

QFuture<JsonFileStore::PiecesOutcome>
JsonFileStore::startReadInPieces(const QString& fileName, qint64 maxBytes, qint64 pieceBytes, Piece piece) {
    return onDiskThread<PiecesOutcome>(
        [base = m_base, fileName, maxBytes, pieceBytes, piece = std::move(piece)]() -> PiecesOutcome {
            const auto dir = directory(base);
            if (!dir) {
                return {};
            }
            const QString path = filePath(*dir, fileName);
            // piece is called on the disk thread, not on the caller's, so whatever it captures
            // must be usable there and live until the future finishes.
            const files::PiecesRead read = files::readRegularFileInPieces(path, maxBytes, pieceBytes, piece);
            if (read.status == files::ReadStatus::Failed || read.status == files::ReadStatus::Refused) {
                files::moveUnreadableAside(path);
            }
            return {read.status == files::ReadStatus::Ok, read.stopped};
        });
}

// Runs on the disk thread for startWrite and on the calling thread for writeUtf8Now. m_writes
// counts successful replacements only; a failure leaves its reason in error.
JsonFileStore::WriteOutcome JsonFileStore::writeOnThisThread(const QString& fileName,
                                                             const QByteArray& utf8) {
    WriteOutcome out;
    const auto dir = directory(m_base);
    if (!dir) {
        out.error = QStringLiteral("no data folder for %1").arg(fileName);
        return out;
    }
    out.written = files::replaceFileAtomically(filePath(*dir, fileName), utf8, &out.error);
    if (out.written) {
        ++m_writes;
    }
    return out;
}

QFuture<JsonFileStore::WriteOutcome> JsonFileStore::startWrite(const QString& fileName,
                                                               const QByteArray& utf8) {
    // The store outlives its disk work (the destructor waits), so the count may be reached here.
    return onDiskThread<WriteOutcome>([this, fileName, utf8] { return writeOnThisThread(fileName, utf8); });
}

JsonFileStore::WriteOutcome JsonFileStore::writeUtf8Now(const QString& fileName, const QByteArray& utf8) {
    // Blocks until earlier jobs are done. Otherwise an older write still in the queue could land
    // after this one and put old content back.
    finishPendingWork();
    return writeOnThisThread(fileName, utf8);
}

QFuture<bool> JsonFileStore::startKeepCopy(const QString& fileName, const QByteArray& bytes) {
    return onDiskThread<bool>([base = m_base, fileName, bytes] {
        const auto dir = directory(base);
        // False covers both a missing data folder and a copy that could not be made.
        return dir && files::keepUnreadableCopy(filePath(*dir, fileName), bytes).has_value();
    });
}

QCoro::Task<std::optional<JsonFileStore::FileText>> JsonFileStore::readText(QString fileName,
                                                                            qint64 maxBytes) {
    QFuture<std::optional<FileText>> done = startRead(fileName, maxBytes, true);
    co_return co_await done;
}

QCoro::Task<std::optional<QByteArray>> JsonFileStore::readBytes(QString fileName, qint64 maxBytes) {
    QFuture<std::optional<FileText>> done = startRead(fileName, maxBytes, false);
    std::optional<FileText> file = co_await done;
    if (!file) {
        co_return std::nullopt;
    }
    co_return std::move(file->bytes);
}

QCoro::Task<JsonFileStore::PiecesOutcome> JsonFileStore::readInPieces(QString fileName, qint64 maxBytes,
                                                                      qint64 pieceBytes, Piece piece) {
    QFuture<PiecesOutcome> done = startReadInPieces(fileName, maxBytes, pieceBytes, std::move(piece));
    co_return co_await done;
}

// Drops the validUtf8 flag; a caller that must notice damaged text, for example before saving over
// it, needs readText.
QCoro::Task<std::optional<QString>> JsonFileStore::read(QString fileName) {
    const auto file = co_await readText(std::move(fileName));
    co_return file ? std::optional<QString>(file->text) : std::nullopt;
}

// Tells only whether the write succeeded; writeUtf8Checked also hands on the error text.
QCoro::Task<bool> JsonFileStore::writeUtf8(QString fileName, QByteArray utf8) {
    QFuture<WriteOutcome> done = startWrite(fileName, utf8);
    const WriteOutcome outcome = co_await done;
    co_return outcome.written;
}

QCoro::Task<JsonFileStore::WriteOutcome> JsonFileStore::writeUtf8Checked(QString fileName, QByteArray utf8) {
    QFuture<WriteOutcome> done = startWrite(fileName, utf8);
    co_return co_await done;
}

QCoro::Task<bool> JsonFileStore::write(QString fileName, QString text) {
    co_return co_await writeUtf8(std::move(fileName), text.toUtf8());
}

// Passes on the text files::keepUnreadableCopy returns, where keepUnreadableCopy below tells only
// whether there was one.
QCoro::Task<std::optional<QString>> JsonFileStore::keepUnreadableCopyAt(QString fileName, QByteArray bytes) {
    QFuture<std::optional<QString>> done =
        onDiskThread<std::optional<QString>>([base = m_base, fileName, bytes]() -> std::optional<QString> {
            const auto dir = directory(base);
            return dir ? files::keepUnreadableCopy(filePath(*dir, fileName), bytes) : std::nullopt;
        });
    co_return co_await done;
}

// Builds the path without creating the folder, so the file need not exist. The parts must match
// directory and filePath: base "/b" and file "x.json" give "/b/", kDataFolder and "/x.json".
QString JsonFileStore::pathOf(const QString& fileName) const {
    return m_base.isEmpty()
               ? QString()
               : m_base + QLatin1Char('/') + QLatin1String(kDataFolder) + QLatin1Char('/') + fileName;
}

QCoro::Task<bool> JsonFileStore::keepUnreadableCopy(QString fileName, QByteArray bytes) {
    QFuture<bool> done = startKeepCopy(fileName, bytes);
    co_return co_await done;
}

} // namespace velmora
