#pragma once
// The application's file log: <app data>/logs/velmora_log.txt with one backup (".old"), ERROR and
// FATAL entries only, readable by its owner alone. It never raises a failure to its callers; its own failures
// go to the error stream as fallback notices.

#include "platform/errors/user_text_error.h"
#include "platform/time/clock.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

enum class LogLevel { Debug, Info, Warn, Error, Fatal };

QString logLevelLabel(LogLevel level);

class FileLogger {
public:
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;

    FileLogger();
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    // Chooses <app data>/logs/velmora_log.txt; after a success further calls do nothing.
    QCoro::Task<> init();
    // Tests: a log folder of their own.
    void initIn(const QString& appDataDir);

    void error(const QString& message, const std::optional<QString>& failure = std::nullopt,
               const std::optional<QStringList>& stack = std::nullopt);
    void fatal(const QString& message);
    QCoro::Task<> flush();

    QString logFilePath() const { return m_path; }
    bool isInitialized() const { return m_initialized; }

    // Tests: a fixed clock (it must outlive the logger) and a sink for the fallback notices.
    void setClock(const Clock& clock) { m_clock = &clock; }
    void setFallbackSink(std::function<void(const QString&)> sink) { m_fallbackSink = std::move(sink); }

    // "[2026-03-05T14:07:09.123456] [ERROR] message\n"
    static QString formatEntry(std::chrono::system_clock::time_point time, LogLevel level,
                               const QString& message);
    static QString errorMessage(const QString& message, const std::optional<QString>& failure,
                                const std::optional<QStringList>& stack);

private:
    void writeToFile(const QString& message, LogLevel level);
    void rotateLog();
    // Only a regular file (anything else is moved aside first), open to the owner alone.
    bool openStream(const QString& context);
    void writeFallbackError(const QString& context, const QString& failure, const QStringList& stack = {});

    QString m_path;
    std::unique_ptr<QFile> m_stream;
    bool m_initialized = false;
    bool m_rotationBroken = false;
    qint64 m_size = 0;
    const Clock* m_clock = &Clock::system();
    std::function<void(const QString&)> m_fallbackSink;
};

// A failure that its caller turns into a neutral answer still leaves its trace: the message and
// the failure's text go to the log, when there is one.
void logFailure(FileLogger* logger, const QString& message, std::exception_ptr failure);

// The user's text of a failure about to be shown (userText). A failure that carries no text for
// the user is logged first, so what it said is not lost behind the neutral text.
QString userTextLogged(FileLogger* logger, const QString& message, std::exception_ptr failure);

} // namespace velmora
