/*
 * Appends time-stamped entries to a log file and keeps one older file beside it as a backup.
 * initIn() prepares the folder and the stream; until it has succeeded, entries are dropped without
 * notice. After that writeToFile() formats an entry, rotates the file if the entry would pass the
 * size limit, reopens a missing stream, then writes and flushes. The logger's own failures go to
 * writeFallbackError() instead of the log, so they cannot call back into the failing path.
 */
#include "utils/file_logger.h"

#include "platform/stores/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace velmora {

QString logLevelLabel(LogLevel level) {
    // INFO and WARN carry a trailing space so that all five labels are five characters wide and
    // the messages line up.
    switch (level) {
    case LogLevel::Debug:
        return QStringLiteral("DEBUG");
    case LogLevel::Info:
        return QStringLiteral("INFO ");
    case LogLevel::Warn:
        return QStringLiteral("WARN ");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    case LogLevel::Fatal:
        return QStringLiteral("FATAL");
    }
    return {};
}

FileLogger::FileLogger() = default;

QString FileLogger::formatEntry(std::chrono::system_clock::time_point time, LogLevel level,
                                const QString& message) {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(time.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(us / 1000000);
    long long fraction = us % 1000000;
    // Division rounds toward zero, so a time before 1970 leaves a negative remainder. For -1
    // microsecond, secs is 0 and fraction -1; the correction makes them -1 and 999999, which is
    // the same moment with a printable fraction.
    if (fraction < 0) {
        fraction += 1000000;
        --secs;
    }
    std::tm local{};
    localtime_r(&secs, &local);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    QString text = QString::fromLatin1(stamp) + QLatin1Char('.') +
                   QStringLiteral("%1").arg(fraction / 1000, 3, 10, QLatin1Char('0'));
    // Microseconds are added only when they are not zero: a fraction of 45000 prints as ".045",
    // one of 45007 as ".045007".
    if (fraction % 1000 != 0) {
        text += QStringLiteral("%1").arg(fraction % 1000, 3, 10, QLatin1Char('0'));
    }
    return QLatin1Char('[') + text + QStringLiteral("] [") + logLevelLabel(level) + QStringLiteral("] ") +
           message + QLatin1Char('\n');
}

QString FileLogger::errorMessage(const QString& message, const std::optional<QString>& failure,
                                 const std::optional<QStringList>& stack) {
    QString text = message;
    if (failure) {
        text += QStringLiteral("\nОшибка: ") + *failure + QLatin1Char('\n');
    }
    // Only the first ten lines of the stack are kept, which limits the size of an entry.
    if (stack) {
        text += QStringLiteral("Стек:\n") + stack->mid(0, 10).join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    return text;
}

QCoro::Task<> FileLogger::init() {
    initIn(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    co_return;
}

void FileLogger::initIn(const QString& appDataDir) {
    if (m_initialized) {
        return;
    }
    const QString folder = QDir(appDataDir).filePath(QStringLiteral("logs"));
    if (!files::ensureDirectory(folder)) {
        writeFallbackError(QStringLiteral("Failed to initialize file logger"),
                           QStringLiteral("cannot create the folder ") + folder);
        return;
    }
    m_path = QDir(folder).filePath(QStringLiteral("velmora_log.txt"));
    m_rotationBroken = false;
    const QFileInfo info(m_path);
    m_size = info.exists() ? info.size() : 0;
    // A file left too large by an earlier run is rotated before the first entry.
    if (m_size > kMaxBytes) {
        rotateLog();
    }
    // rotateLog() may already have opened the new file; opening again would only replace that
    // stream.
    if (!m_stream && !openStream(QStringLiteral("Failed to initialize file logger"))) {
        writeFallbackError(QStringLiteral("Failed to initialize file logger"),
                           QStringLiteral("cannot open ") + m_path);
        m_path.clear();
        return;
    }
    // Set last, so that after a failure a later initIn() can try again.
    m_initialized = true;
}

bool FileLogger::openStream(const QString& context) {
    files::OpenedFile opened = files::openRegularFile(m_path, files::OpenFor::AppendingPrivately);
    if (opened.status == files::ReadStatus::Refused) {
        // A FIFO would stall every entry, a device swallow them: it goes aside, a new log begins.
        const auto aside = files::moveUnreadableAside(m_path);
        writeFallbackError(context, opened.error + (aside ? QStringLiteral("; moved to ") + *aside
                                                          : QStringLiteral("; it cannot be moved aside")));
        if (aside) {
            opened = files::openRegularFile(m_path, files::OpenFor::AppendingPrivately);
        }
    }
    if (opened.status != files::ReadStatus::Ok) {
        return false;
    }
    auto file = std::make_unique<QFile>();
    // AutoCloseHandle makes the QFile close the descriptor from here on. If open() fails, the
    // descriptor still belongs to this function and has to be closed by hand.
    if (!file->open(opened.fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        return false;
    }
    // The size comes from the file actually opened, so the count is right again after a reopen or
    // a failed rotation.
    m_size = opened.size;
    m_stream = std::move(file);
    return true;
}

void FileLogger::error(const QString& message, const std::optional<QString>& failure,
                       const std::optional<QStringList>& stack) {
    writeToFile(errorMessage(message, failure, stack), LogLevel::Error);
}

void FileLogger::fatal(const QString& message) {
    writeToFile(message, LogLevel::Fatal);
    // writeToFile() drops the stream when a write fails, hence the check. Flushing hands the data
    // to the system; fsync() then waits for it to reach the disk, so the entry can outlast a crash
    // of the machine.
    if (m_stream) {
        m_stream->flush();
        ::fsync(m_stream->handle());
    }
}

QCoro::Task<> FileLogger::flush() {
    if (m_stream && !m_stream->flush()) {
        writeFallbackError(QStringLiteral("Failed to flush logger sink"), m_stream->errorString());
    }
    co_return;
}

void FileLogger::writeToFile(const QString& message, LogLevel level) {
    if (!m_initialized || m_path.isEmpty()) {
        return;
    }
    const QByteArray entry = formatEntry(m_clock->wallTimePoint(), level, message).toUtf8();
    // Checked before writing, with sizes in UTF-8 bytes rather than characters. Once a rename has
    // failed, the flag stops further attempts and the file may grow past the limit.
    if (m_size + entry.size() > kMaxBytes && !m_rotationBroken) {
        rotateLog();
    }
    // The stream is missing after a failed write or rotation, so each new entry tries to open the
    // file again.
    if (!m_stream && !openStream(QStringLiteral("Failed to write log entry"))) {
        writeFallbackError(QStringLiteral("Failed to write log entry"),
                           QStringLiteral("cannot open ") + m_path);
        return;
    }
    // Flushing per entry brings a write error to light here, while the entry is known. That entry
    // is lost to the log; dropping the stream makes the next one start with a fresh open.
    if (m_stream->write(entry) != entry.size() || !m_stream->flush()) {
        writeFallbackError(QStringLiteral("Failed to write log entry"), m_stream->errorString());
        m_stream.reset();
        return;
    }
    m_size += entry.size();
}

void FileLogger::rotateLog() {
    if (m_path.isEmpty()) {
        return;
    }
    // Closed before the rename, because an open descriptor follows the renamed file and later
    // entries would end up in the backup.
    if (m_stream) {
        m_stream->flush();
        m_stream.reset();
    }
    // rename() replaces the old backup in one step, so a failed rename leaves the backup intact.
    const QString backup = m_path + QStringLiteral(".old");
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(backup).constData()) != 0) {
        // Keep appending to the current file rather than retrying on every entry.
        m_rotationBroken = true;
        writeFallbackError(QStringLiteral("Failed to rotate log file"),
                           QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_size = 0;
    if (!openStream(QStringLiteral("Failed to rotate log file"))) {
        writeFallbackError(QStringLiteral("Failed to rotate log file"),
                           QStringLiteral("cannot open ") + m_path);
    }
}

void FileLogger::writeFallbackError(const QString& context, const QString& failure,
                                    const QStringList& stack) {
    QString text =
        QStringLiteral("[LOGGER_FALLBACK] ") + context + QStringLiteral(": ") + failure + QLatin1Char('\n');
    // At most five stack lines are passed on, half of what a log entry keeps.
    text += stack.mid(0, 5).join(QLatin1Char('\n'));
    if (!stack.isEmpty()) {
        text += QLatin1Char('\n');
    }
    if (m_fallbackSink) {
        m_fallbackSink(text);
        return;
    }
    // The log itself has failed: the error stream is the only channel left.
    std::fputs(text.toUtf8().constData(), stderr);
}

// Without a logger this does nothing, so callers may pass null.
void logFailure(FileLogger* logger, const QString& message, std::exception_ptr failure) {
    if (logger) {
        logger->error(message, failureDetail(failure));
    }
}

// Turns a failure into text for the user. A UserTextError brings its own text and is not logged;
// anything else is logged in detail while the user gets the general text. The failure must not be
// null, since rethrowing is how its type is found.
QString userTextLogged(FileLogger* logger, const QString& message, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const UserTextError& e) {
        return e.text();
    } catch (...) {
        logFailure(logger, message, failure);
    }
    return unknownFailureText();
}

} // namespace velmora
