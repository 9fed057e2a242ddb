/*
 * Checks the log on real files in temporary folders: the form of an entry, rotation, failed
 * starts, special files, access rights, and the helpers that turn exceptions into entries. The
 * fixture owns one logger, a fixed clock that makes the time stamps exact, and a list that gathers
 * the fallback notices. Most tests prepare the folder, call initIn and then write entries, because
 * the start already rotates or moves what it finds. After renew the logger has neither the sink
 * nor the clock, so a test that needs them sets them again.
 */
#include "platform/time/manual_clock.h"
#include "support/odd_files.h"
#include "utils/error_handler.h"
#include "utils/file_logger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

using velmora::FileLogger;
using velmora::LogLevel;

namespace {

std::chrono::system_clock::time_point at(long long epochMicros) {
    return std::chrono::system_clock::time_point(std::chrono::microseconds(epochMicros));
}

class FileLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixes the time zone, so that the expected 14:07:09 does not depend on the machine. tzset
        // makes the C library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        renew();
        log().setFallbackSink([this](const QString& text) { fallback << text; });
        log().setClock(clock);
    }
    FileLogger& log() { return *m_log; }
    const velmora::ManualClock clock{1772719629123000}; // 2026-03-05T14:07:09.123
    // A logger as a new run of the program has it.
    void renew() { m_log = std::make_unique<FileLogger>(); }

    QString logsDir() const { return QDir(dir.path()).filePath(QStringLiteral("logs")); }
    QString logPath() const { return QDir(logsDir()).filePath(QStringLiteral("velmora_log.txt")); }
    // A file that cannot be opened gives a marker instead of empty bytes, so a missing log and an
    // empty one look different.
    QByteArray read(const QString& path) const {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Makes the parent folder too, since tests place a log before the logger has created its own
    // folder. The content is one repeated byte because these tests depend on the size.
    void writeFile(const QString& path, qint64 size, char fill = 'x') {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(size, fill));
    }

    QTemporaryDir dir;
    QStringList fallback;
    // Declared after the fallback list and so destroyed before it, which keeps the list alive for
    // as long as the sink may write to it.
    std::unique_ptr<FileLogger> m_log;
};

TEST_F(FileLoggerTest, EntryFormat) {
    // A time in whole milliseconds prints three digits, any other prints six: 123000 microseconds
    // give .123, 123456 give .123456 and 1 gives .000001. Level names are padded to five
    // characters, as WARN shows.
    EXPECT_EQ(FileLogger::formatEntry(at(1772719629123000), LogLevel::Error, QStringLiteral("m")),
              QStringLiteral("[2026-03-05T14:07:09.123] [ERROR] m\n"));
    EXPECT_EQ(FileLogger::formatEntry(at(1772719629123456), LogLevel::Fatal, QStringLiteral("m")),
              QStringLiteral("[2026-03-05T14:07:09.123456] [FATAL] m\n"));
    EXPECT_EQ(FileLogger::formatEntry(at(1772719629000001), LogLevel::Warn, QStringLiteral("m")),
              QStringLiteral("[2026-03-05T14:07:09.000001] [WARN ] m\n"));
}

TEST_F(FileLoggerTest, ErrorEntriesWithFailureAndStack) {
    log().initIn(dir.path());
    QStringList stack;
    // More frames than an entry keeps: only the first ten of these 25 are expected in the file.
    for (int i = 1; i <= 25; ++i) {
        stack << QStringLiteral("#%1 frame").arg(i);
    }
    log().error(QStringLiteral("Одна строка"));
    log().error(QStringLiteral("Сбой"), QStringLiteral("нет сети"), stack);
    log().fatal(QStringLiteral("Конец"));
    // A plain entry ends with one line break, while one with a failure or a stack is followed by a
    // blank line.
    QString expected = QStringLiteral("[2026-03-05T14:07:09.123] [ERROR] Одна строка\n"
                                      "[2026-03-05T14:07:09.123] [ERROR] Сбой\nОшибка: нет сети\nСтек:\n");
    expected += stack.mid(0, 10).join(QLatin1Char('\n')) + QStringLiteral("\n\n");
    expected += QStringLiteral("[2026-03-05T14:07:09.123] [FATAL] Конец\n");
    EXPECT_EQ(QString::fromUtf8(read(logPath())), expected);
}

TEST_F(FileLoggerTest, EntriesBeforeInitAreDropped) {
    log().error(QStringLiteral("early"));
    log().initIn(dir.path());
    log().error(QStringLiteral("late"));
    EXPECT_EQ(read(logPath()), QByteArray("[2026-03-05T14:07:09.123] [ERROR] late\n"));
    // An entry before the start is dropped in silence; a notice is kept for a start that failed.
    EXPECT_TRUE(fallback.isEmpty());
}

TEST_F(FileLoggerTest, RotationAtStartIsStrictlyAboveFiveMebibytes) {
    struct Case {
        qint64 size;
        bool rotates;
    };
    // Five mebibytes are 5 * 1024 * 1024 = 5242880 bytes. A log of that size stays, and one byte
    // more moves it to the backup. The old backup of 3 bytes shows which happened: it is either
    // untouched or replaced by the full log.
    for (const Case c : {Case{5242880, false}, Case{5242881, true}}) {
        renew();
        QTemporaryDir local;
        const QString path = QDir(local.path()).filePath(QStringLiteral("logs/velmora_log.txt"));
        writeFile(path, c.size);
        writeFile(path + QStringLiteral(".old"), 3, 'o');
        log().initIn(local.path());
        EXPECT_EQ(QFileInfo(path).size(), c.rotates ? 0 : c.size) << c.size;
        EXPECT_EQ(QFileInfo(path + QStringLiteral(".old")).size(), c.rotates ? c.size : 3) << c.size;
    }
}

TEST_F(FileLoggerTest, AnEntryThatWouldPassTheLimitStartsTheNewFile) {
    const QString line = QStringLiteral("[2026-03-05T14:07:09.123] [ERROR] Ж\n"); // Ж is two bytes
    // Counted in UTF-8 bytes, as the file is. The number of characters is one less and would shift
    // both cases below away from the limit.
    const qint64 entryBytes = line.toUtf8().size();
    // One byte too many for the entry to fit: log and entry together would be kMaxBytes + 1.
    writeFile(logPath(), FileLogger::kMaxBytes - entryBytes + 1);
    writeFile(logPath() + QStringLiteral(".old"), 3, 'o');
    log().initIn(dir.path());
    log().error(QStringLiteral("Ж"));
    EXPECT_EQ(read(logPath()), line.toUtf8());
    // The whole old log became the backup, and the earlier one of 3 bytes is gone.
    EXPECT_EQ(QFileInfo(logPath() + QStringLiteral(".old")).size(), FileLogger::kMaxBytes - entryBytes + 1);

    // Exactly at the limit still fits.
    renew();
    log().setClock(clock);
    // One byte less than before, so log and entry together make exactly kMaxBytes and the entry is
    // appended without a rotation.
    writeFile(logPath(), FileLogger::kMaxBytes - entryBytes);
    log().initIn(dir.path());
    log().error(QStringLiteral("Ж"));
    EXPECT_EQ(QFileInfo(logPath()).size(), FileLogger::kMaxBytes);
}

TEST_F(FileLoggerTest, AFailedRotationKeepsTheBackupAndTheLog) {
    // With the log filled to the limit, any further entry asks for a rotation.
    writeFile(logPath(), FileLogger::kMaxBytes);
    // A non-empty folder under the backup's name makes the rename fail.
    QDir().mkpath(logPath() + QStringLiteral(".old/keep"));
    log().initIn(dir.path());
    log().error(QStringLiteral("one"));
    log().error(QStringLiteral("two"));
    EXPECT_TRUE(QFileInfo(logPath() + QStringLiteral(".old/keep")).isDir());
    // When the rename fails, entries are still added to the old log: growing past the limit is
    // preferred to losing them.
    EXPECT_TRUE(read(logPath()).endsWith("[ERROR] two\n"));
    ASSERT_EQ(fallback.size(), 1); // not retried on every entry
    EXPECT_TRUE(fallback.front().startsWith(QStringLiteral("[LOGGER_FALLBACK] Failed to rotate log file: ")));
}

TEST_F(FileLoggerTest, InitFailureDropsEntriesWithOneNotice) {
    writeFile(logsDir(), 10); // a regular file where the folder should be
    log().initIn(dir.path());
    EXPECT_FALSE(log().isInitialized());
    log().error(QStringLiteral("lost"));
    // One notice stands for both the failed start and the entry lost after it.
    ASSERT_EQ(fallback.size(), 1);
    EXPECT_TRUE(
        fallback.front().startsWith(QStringLiteral("[LOGGER_FALLBACK] Failed to initialize file logger: ")));
}

TEST_F(FileLoggerTest, ASpecialFileInPlaceOfTheLogIsMovedAsideAndANewLogBegins) {
    for (const velmora::test::SpecialFile& special : velmora::test::specialFiles(0)) {
        if (std::string(special.name) == "oversized file") {
            continue; // a large log is rotated, not refused
        }
        SCOPED_TRACE(special.name);
        // Each round starts with an empty folder, since a file moved aside in the previous round
        // would spoil the count of one below.
        QDir(logsDir()).removeRecursively();
        QDir().mkpath(logsDir());
        special.make(logPath());
        fallback.clear();
        renew();
        // The new logger has no sink yet. Its clock is not set either, so the entry is compared by
        // its ending, without the time stamp.
        log().setFallbackSink([this](const QString& text) { fallback << text; });
        QElapsedTimer took;
        took.start();
        log().initIn(dir.path());
        log().error(QStringLiteral("kept"));
        // A plain open of a FIFO can wait for its other end, and the bound is there to notice such
        // a wait.
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_TRUE(log().isInitialized());
        // isFile follows links and would accept a link to a regular file, so the link itself has
        // to be ruled out as well.
        EXPECT_TRUE(QFileInfo(logPath()).isFile() && !QFileInfo(logPath()).isSymLink());
        EXPECT_TRUE(read(logPath()).endsWith("[ERROR] kept\n"));
        EXPECT_EQ(velmora::test::keptAside(logsDir(), QStringLiteral("velmora_log.txt")).size(), 1);
        ASSERT_EQ(fallback.size(), 1);
        EXPECT_TRUE(fallback.front().contains(QStringLiteral("is not a regular file; moved to ")))
            << fallback.front().toStdString();
    }
}

TEST_F(FileLoggerTest, TheLogAndItsFolderAreTheOwnersAlone) {
    log().initIn(dir.path());
    log().error(QStringLiteral("one"));
    // The owner alone may read and write the log. The folder also needs the execute bit, without
    // which it could not be entered.
    EXPECT_EQ(velmora::test::modeOf(logPath()), 0600);
    EXPECT_EQ(velmora::test::modeOf(logsDir()), 0700);
    // Left open to others by an earlier version: narrowed at the next start.
    ASSERT_TRUE(QFile::setPermissions(logPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ReadOther | QFileDevice::ReadGroup));
    // The log is now 0644, and this call makes the folder 0705.
    ASSERT_TRUE(QFile::setPermissions(logsDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther));
    renew();
    log().initIn(dir.path());
    log().error(QStringLiteral("two"));
    EXPECT_EQ(velmora::test::modeOf(logPath()), 0600);
    EXPECT_EQ(velmora::test::modeOf(logsDir()), 0700);
    // The file that a rotation starts is made the same way.
    writeFile(logPath(), FileLogger::kMaxBytes);
    renew();
    log().initIn(dir.path());
    // The log is at its limit, so this entry starts a new file. The full one, narrowed to 0600 by
    // the start before, keeps that mode as the backup.
    log().error(QStringLiteral("three"));
    EXPECT_EQ(velmora::test::modeOf(logPath()), 0600);
    EXPECT_EQ(velmora::test::modeOf(logPath() + QStringLiteral(".old")), 0600);
}

// Work whose failure must not reach its caller gives the neutral value, and the failure still
// reaches the log through the report.
TEST_F(FileLoggerTest, SuppressedFailuresBecomeNeutralValuesAndReachTheLog) {
    using velmora::ErrorHandler;
    log().initIn(dir.path());
    int reports = 0;
    // Counts the failures and logs each one, so the number of calls can be compared with the
    // number of entries in the file.
    const ErrorHandler::Report report = [&](std::exception_ptr failure) {
        ++reports;
        velmora::logFailure(&log(), QStringLiteral("swallowed"), failure);
    };
    // The lambdas state their return type because a body that only throws would be taken as void.
    // That type decides the neutral value: false, zero, an empty string or list, or no value.
    EXPECT_FALSE(ErrorHandler::suppressAll(report, []() -> bool { throw std::runtime_error("x"); }));
    // A success keeps its own result: true differs from the neutral false, so the two cannot be
    // confused.
    EXPECT_TRUE(ErrorHandler::suppressAll(report, [] { return true; }));
    EXPECT_EQ(ErrorHandler::suppressAll(report, []() -> int { throw 1; }), 0);
    EXPECT_EQ(ErrorHandler::suppressAll(report, []() -> double { throw 1; }), 0.0);
    EXPECT_EQ(ErrorHandler::suppressAll(report, []() -> QString { throw 1; }), QString());
    EXPECT_TRUE(ErrorHandler::suppressAll(report, []() -> QVariantList { throw 1; }).isEmpty());
    EXPECT_FALSE(ErrorHandler::suppressAll(report, []() -> std::optional<int> { throw 1; }).has_value());
    EXPECT_NO_THROW(ErrorHandler::suppressAll(report, [] { throw std::runtime_error("void"); }));
    // Eight calls were made, and seven of them threw.
    EXPECT_EQ(reports, 7); // the one success reports nothing
    const QString text = QString::fromUtf8(read(logPath()));
    EXPECT_EQ(text.count(QStringLiteral("[ERROR] swallowed\n")), 7) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ошибка: x\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ошибка: void\n"))) << text.toStdString();
    // The thrown number 1 is not a std::exception and has no text to give, so its entry says
    // unknown error.
    EXPECT_TRUE(text.contains(QStringLiteral("Ошибка: unknown error\n"))) << text.toStdString();
}

// A failure about to be shown: the user's own text goes on unlogged; any other gives the neutral
// text, and what it said is logged.
TEST_F(FileLoggerTest, AShownFailureWithoutAUserTextIsLogged) {
    log().initIn(dir.path());
    const auto shown = [&](std::exception_ptr failure) {
        return velmora::userTextLogged(&log(), QStringLiteral("shown"), failure);
    };
    EXPECT_EQ(shown(std::make_exception_ptr(velmora::UserTextError(QStringLiteral("Сервер недоступен")))),
              QStringLiteral("Сервер недоступен"));
    // Since a missing file would read as the marker, this also shows that the start has already
    // created the log.
    EXPECT_EQ(read(logPath()), QByteArray());
    // The technical text goes to the log alone, and the caller gets the neutral sentence to show.
    EXPECT_EQ(shown(std::make_exception_ptr(std::runtime_error("socket table full"))),
              QStringLiteral("Неизвестная ошибка"));
    EXPECT_EQ(read(logPath()),
              QByteArray("[2026-03-05T14:07:09.123] [ERROR] shown\nОшибка: socket table full\n\n"));
}

} // namespace
