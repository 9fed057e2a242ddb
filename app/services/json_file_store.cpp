/*
 * Reads, replaces and copies aside small data files without blocking the caller. A public
 * coroutine takes the base directory on the calling thread, hands it to a plain start function
 * that queues a job on the single disk thread, and awaits the job's future. QCoro tasks start at
 * once, so the job is queued during the call itself, and calls made one after another keep their
 * order even when nobody has awaited them yet. Failures come back as an empty optional or false.
 */
#include "services/json_file_store.h"

#include "platform/stores/atomic_file.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace velmora {

namespace {

// Read when a call starts, never by a disk job: each job carries its own copy of the path, so a
// later change does not redirect work already queued.
std::optional<QString>& baseOverride() {
    static std::optional<QString> dir;
    return dir;
}

// Atomic because the disk thread increments it while other threads may read it.
std::atomic<int> g_writes{0};

// One thread, first in first out: the order of the calls is the order on the disk.
QThreadPool& diskThread() {
    // Never deleted, so no destructor waits for queued jobs at exit; finishPendingWork() does
    // that.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

template <typename R, typename F> QFuture<R> onDiskThread(F work) {
    // Shared because QPromise is move-only, while a job stored as a std::function must be
    // copyable.
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    diskThread().start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

QString filePath(const QString& dir, const QString& fileName) {
    return dir + QLatin1Char('/') + fileName;
}

} // namespace

QString JsonFileStore::baseDirectory() {
    if (baseOverride()) {
        return *baseOverride();
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void JsonFileStore::setBaseDirectory(std::optional<QString> directory) {
    baseOverride() = std::move(directory);
}

void JsonFileStore::finishPendingWork() {
    // Waits for the jobs, not for the coroutines awaiting them: those resume later through their
    // event loop.
    diskThread().waitForDone();
}

int JsonFileStore::writeCount() {
    return g_writes.load();
}

std::optional<QString> JsonFileStore::directory(const QString& base) {
    // An empty base would otherwise turn into "/data" at the root of the file system.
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
QFuture<std::optional<JsonFileStore::FileText>> JsonFileStore::startRead(const QString& base,
                                                                         const QString& fileName) {
    using Result = std::optional<FileText>;
    return onDiskThread<Result>([base, fileName]() -> Result {
        const auto dir = directory(base);
        if (!dir) {
            return std::nullopt;
        }
        const QString path = filePath(*dir, fileName);
        files::ReadResult read = files::readWholeFile(path);
        if (read.status == files::ReadStatus::Failed) {
            // What cannot be read now may still be the user's data: out of the way of the next save.
            files::moveUnreadableAside(path);
        }
        // The caller gets the same empty result for every status but Ok.
        if (read.status != files::ReadStatus::Ok) {
            return std::nullopt;
        }
        FileText out;
        // Decode first: the move below takes the bytes out of the read result.
        out.text = files::decodeUtf8(read.bytes, &out.validUtf8);
        out.bytes = std::move(read.bytes);
        return out;
    });
}

QFuture<bool> JsonFileStore::startWrite(const QString& base, const QString& fileName,
                                        const QByteArray& utf8) {
    return onDiskThread<bool>([base, fileName, utf8] {
        const auto dir = directory(base);
        if (!dir || !files::replaceFileAtomically(filePath(*dir, fileName), utf8)) {
            return false;
        }
        // Counts completed replacements only; failed writes and kept copies leave it unchanged.
        ++g_writes;
        return true;
    });
}

QFuture<bool> JsonFileStore::startKeepCopy(const QString& base, const QString& fileName,
                                           const QByteArray& bytes) {
    return onDiskThread<bool>([base, fileName, bytes] {
        const auto dir = directory(base);
        return dir && files::keepUnreadableCopy(filePath(*dir, fileName), bytes).has_value();
    });
}

QCoro::Task<std::optional<JsonFileStore::FileText>> JsonFileStore::readText(QString fileName) {
    QFuture<std::optional<FileText>> done = startRead(baseDirectory(), fileName);
    co_return co_await done;
}

QCoro::Task<std::optional<QString>> JsonFileStore::read(QString fileName) {
    const auto file = co_await readText(std::move(fileName));
    // Drops validUtf8 and the raw bytes; a caller that must detect damaged text needs readText().
    co_return file ? std::optional<QString>(file->text) : std::nullopt;
}

QCoro::Task<bool> JsonFileStore::writeUtf8(QString fileName, QByteArray utf8) {
    QFuture<bool> done = startWrite(baseDirectory(), fileName, utf8);
    co_return co_await done;
}

QCoro::Task<bool> JsonFileStore::write(QString fileName, QString text) {
    co_return co_await writeUtf8(std::move(fileName), text.toUtf8());
}

QCoro::Task<bool> JsonFileStore::keepUnreadableCopy(QString fileName, QByteArray bytes) {
    QFuture<bool> done = startKeepCopy(baseDirectory(), fileName, bytes);
    co_return co_await done;
}

} // namespace velmora
