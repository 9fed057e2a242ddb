/*
 * Exercises the opening and reading of files on real files, pipes, sockets, links and folders made
 * in temporary folders. A table of path kinds sends each row through the whole-file read and then
 * through the read in pieces, so the two must agree on status and content. Further tests stop a
 * read in pieces midway, open a log for appending and create nested folders. The last two loosen
 * the mode with chmod and call the function again, so they cover existing paths as well as new
 * ones.
 */
#include "platform/stores/atomic_file.h"
#include "platform/stores/regular_file.h"
#include "support/odd_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;
using files::ReadStatus;

namespace {

// Small enough for a row to sit exactly on it or one byte past it. The cap is inclusive: 1000
// bytes are read, 1001 are refused.
constexpr qint64 kCap = 1000;

// A failed open ends this helper alone, since ASSERT returns from the function it stands in. The
// destructor of f flushes and closes the file before the caller reads the path.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// make gets the path to be read and the folder around it, so that a link's target can be placed
// beside the link. bytes stays empty for the rows that are not read, which makes them check that
// no partial content comes back.
struct Case {
    const char* name;
    std::function<void(const QString& path, const QString& folder)> make;
    ReadStatus status;
    QByteArray bytes = {};
};

TEST(RegularFile, OnlyARegularFileWithinItsCapIsRead) {
    const QByteArray small("{\"a\":1}");
    const std::vector<Case> cases = {
        {"regular", [&](const QString& p, const QString&) { writeFile(p, small); }, ReadStatus::Ok, small},
        {"empty", [](const QString& p, const QString&) { writeFile(p, {}); }, ReadStatus::Ok},
        {"missing", [](const QString&, const QString&) {}, ReadStatus::Missing},
        {"exactly the cap", [](const QString& p, const QString&) { writeFile(p, QByteArray(kCap, 'x')); },
         ReadStatus::Ok, QByteArray(kCap, 'x')},
        {"one byte over the cap", [](const QString& p, const QString&) { makeSparse(p, kCap + 1); },
         ReadStatus::Refused},
        {"huge", [](const QString& p, const QString&) { makeSparse(p, qint64(200) << 20); },
         ReadStatus::Refused},
        {"FIFO", [](const QString& p, const QString&) { makeFifo(p); }, ReadStatus::Refused},
        {"socket", [](const QString& p, const QString&) { makeSocket(p); }, ReadStatus::Refused},
        {"link to a device",
         [](const QString& p, const QString&) { makeLink(QStringLiteral("/dev/null"), p); },
         ReadStatus::Refused},
        {"link to an endless device",
         [](const QString& p, const QString&) { makeLink(QStringLiteral("/dev/zero"), p); },
         ReadStatus::Refused},
        {"link to a FIFO",
         [](const QString& p, const QString& folder) {
             // Nothing here opens the FIFO for writing, so a plain blocking open for reading would
             // wait without end.
             makeFifo(folder + QStringLiteral("/fifo"));
             makeLink(folder + QStringLiteral("/fifo"), p);
         },
         ReadStatus::Refused},
        {"link to a regular file",
         [&](const QString& p, const QString& folder) {
             writeFile(folder + QStringLiteral("/target"), small);
             makeLink(folder + QStringLiteral("/target"), p);
         },
         ReadStatus::Ok, small},
        {"link to a huge file",
         [](const QString& p, const QString& folder) {
             // The link is tiny, so the refusal has to come from the size of its target: 10,000
             // bytes against a cap of 1,000.
             makeSparse(folder + QStringLiteral("/target"), kCap * 10);
             makeLink(folder + QStringLiteral("/target"), p);
         },
         ReadStatus::Refused},
        {"link to nothing", [](const QString& p, const QString& folder) { makeLink(folder + "/none", p); },
         ReadStatus::Missing},
        {"folder", [](const QString& p, const QString&) { QDir().mkpath(p); }, ReadStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so that names such as "target" and "fifo" can be used again
        // by a later row.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("file.json"));
        c.make(path, dir.path());
        // Started after make, so the time spent building the file does not count against the read.
        QElapsedTimer clock;
        clock.start();
        const files::ReadResult read = files::readRegularFile(path, kCap);
        EXPECT_LT(clock.elapsed(), 2000) << "a read must never wait";
        EXPECT_EQ(read.status, c.status) << read.error.toStdString();
        EXPECT_EQ(read.bytes, c.bytes);
        // An error text comes with each status other than Ok, Missing included.
        EXPECT_EQ(read.error.isEmpty(), c.status == ReadStatus::Ok) << read.error.toStdString();
        // In pieces: the same answer, the bytes handed over a piece at a time.
        QByteArray pieces;
        // Seven does not divide the 1000 bytes of the row at the cap: 142 full pieces make 994, so
        // at least one piece has to be shorter than the limit.
        const files::PiecesRead inPieces =
            files::readRegularFileInPieces(path, kCap, 7, [&](QByteArrayView piece) {
                EXPECT_LE(piece.size(), 7);
                pieces += piece;
                return true;
            });
        EXPECT_EQ(inPieces.status, c.status) << inPieces.error.toStdString();
        EXPECT_EQ(inPieces.error.isEmpty(), c.status == ReadStatus::Ok) << inPieces.error.toStdString();
        EXPECT_FALSE(inPieces.stopped);
        if (c.status == ReadStatus::Ok) {
            EXPECT_EQ(pieces, c.bytes);
        }
    }
    // The devices named directly, without a link. Both report a size of zero, so a check of the
    // size alone would let them through; the kind of file has to be looked at.
    for (const char* device : {"/dev/zero", "/dev/null"}) {
        EXPECT_EQ(files::readRegularFile(QString::fromLatin1(device), kCap).status, ReadStatus::Refused)
            << device;
    }
}

// A piece that says so ends the reading there.
TEST(RegularFile, APieceCanEndTheReading) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.json"));
    writeFile(path, QByteArray(100, 'x'));
    int pieces = 0;
    // The callback returns true for the first two pieces and false for the third, so at most 30 of
    // the 100 bytes are handed over. Ending early is told by stopped and is no error: the status
    // stays Ok.
    const files::PiecesRead read =
        files::readRegularFileInPieces(path, kCap, 10, [&](QByteArrayView) { return ++pieces < 3; });
    EXPECT_EQ(read.status, ReadStatus::Ok);
    EXPECT_TRUE(read.stopped);
    EXPECT_EQ(pieces, 3);
}

TEST(RegularFile, AFileOpenedForAppendingIsTheOwnersAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    // The descriptor belongs to the caller, so it is closed here; a negative one means that
    // nothing was opened.
    const auto openAndClose = [&] {
        const files::OpenedFile opened = files::openRegularFile(path, files::OpenFor::AppendingPrivately);
        if (opened.fd >= 0) {
            ::close(opened.fd);
        }
        return opened.status;
    };
    const auto mode = [&] { return modeOf(path); };
    EXPECT_EQ(openAndClose(), ReadStatus::Ok);
    EXPECT_EQ(mode(), 0600);
    // A log of an earlier version, readable by everyone.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    // A mode given at creation has no effect on a file that exists, so the open has to narrow 0644
    // to 0600 itself.
    EXPECT_EQ(openAndClose(), ReadStatus::Ok);
    EXPECT_EQ(mode(), 0600);

    ASSERT_TRUE(QFile::remove(path));
    makeFifo(path);
    EXPECT_EQ(openAndClose(), ReadStatus::Refused);

    // A link that points nowhere is not followed to make a file elsewhere.
    ASSERT_TRUE(QFile::remove(path));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    makeLink(elsewhere, path);
    // The same kind of link is Missing to a read but Refused here, because an open that may create
    // a file would make the target.
    EXPECT_EQ(openAndClose(), ReadStatus::Refused);
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
}

TEST(RegularFile, FoldersAreMadeForTheOwnerAlone) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("share/Velmora/Velmora"));
    ASSERT_TRUE(files::ensureDirectory(base + QStringLiteral("/data")));
    // Folders made on the way count as much as the last one: "share", two levels above base, must
    // be 0700 too.
    for (const QString& made :
         QStringList{dir.filePath(QStringLiteral("share")), base, base + QStringLiteral("/data")}) {
        EXPECT_EQ(modeOf(made), 0700) << made.toStdString();
    }
    // A folder of an earlier version is narrowed.
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), 0755), 0);
    // A folder that is already there counts as success, and its mode is still set.
    ASSERT_TRUE(files::ensureDirectory(base));
    EXPECT_EQ(modeOf(base), 0700);
}

} // namespace
