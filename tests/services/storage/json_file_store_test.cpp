/*
 * Runs a JsonFileStore on a temporary folder and compares what its calls return with what is
 * really on disk. Each call gives a task that runTask drives to its end, so the steps of a test
 * follow one another unless tasks are deliberately left open together. Files are kept in a data
 * folder below the store's root, and several tests prepare that folder by hand to create states
 * the store would not write itself. A file that exists but can't be read, or is past its cap, is
 * expected beside its old place under a name with ".unreadable-" added, its content intact.
 */
#include "services/storage/json_file_store.h"
#include "support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::runTask;

namespace {

class JsonFileStoreTest : public ::testing::Test {
protected:
    // Must stay declared before the store: the store's path is taken from it, and members are
    // destroyed in reverse order, so the store is gone before the folder is removed.
    QTemporaryDir dir;
    JsonFileStore store{dir.path() + QStringLiteral("/support")};
};

TEST_F(JsonFileStoreTest, WritesIntoTheDataFolderMadeOnDemand) {
    EXPECT_EQ(runTask(store.read(QStringLiteral("x.json"))), std::nullopt);
    EXPECT_TRUE(runTask(store.write(QStringLiteral("x.json"), QStringLiteral("[\"é\"]"))));
    QFile f(dir.path() + QStringLiteral("/support/data/x.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The accented letter takes two bytes, c3 a9, so this pins the file to plain UTF-8 with no
    // byte order mark or line end added.
    EXPECT_EQ(f.readAll(), QByteArray("[\"\xc3\xa9\"]"));
    EXPECT_EQ(runTask(store.read(QStringLiteral("x.json"))), QStringLiteral("[\"é\"]"));
    EXPECT_TRUE(runTask(store.write(QStringLiteral("x.json"), QString())));
    // An empty file reads as an empty text, not as nullopt, which is the answer for a missing file
    // above.
    EXPECT_EQ(runTask(store.read(QStringLiteral("x.json"))), QString());
}

TEST_F(JsonFileStoreTest, ARegularFileWhereTheDataFolderShouldBeFailsEveryCall) {
    // Only the parent is made, leaving the name "data" free for the regular file that blocks the
    // folder.
    QDir().mkpath(dir.path() + QStringLiteral("/support"));
    QFile blocker(dir.path() + QStringLiteral("/support/data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(runTask(store.write(QStringLiteral("x.json"), QStringLiteral("[]"))));
    EXPECT_EQ(runTask(store.read(QStringLiteral("x.json"))), std::nullopt);
    EXPECT_FALSE(runTask(store.keepUnreadableCopy(QStringLiteral("x.json"), "x")));
}

TEST_F(JsonFileStoreTest, WhatCannotBeReadIsMovedAsideBeforeASaveCanReplaceIt) {
    // A folder at the file's path stands for any file that exists but cannot be read (root reads
    // through every permission).
    const QString data = dir.path() + QStringLiteral("/support/data");
    QDir().mkpath(data + QStringLiteral("/p.json"));
    QFile inside(data + QStringLiteral("/p.json/kept"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();

    EXPECT_EQ(runTask(store.read(QStringLiteral("p.json"))), std::nullopt);
    EXPECT_TRUE(runTask(store.write(QStringLiteral("p.json"), QStringLiteral("[]"))));
    EXPECT_EQ(runTask(store.read(QStringLiteral("p.json"))), QStringLiteral("[]"));
    const QStringList aside = QDir(data).entryList({QStringLiteral("p.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    // The folder was moved with its content, so nothing was deleted to make room for the new file.
    EXPECT_TRUE(QFileInfo::exists(data + QLatin1Char('/') + aside.first() + QStringLiteral("/kept")));
}

// The reading in pieces answers as readBytes does, a file that cannot be read set aside the same.
TEST_F(JsonFileStoreTest, AReadInPiecesHandsOverTheBytesOrSetsTheFileAside) {
    // These are 11 bytes; with a cap of 100 and pieces of 4 they arrive as 4, 4 and 3.
    ASSERT_TRUE(runTask(store.write(QStringLiteral("x.json"), QStringLiteral("[1,2,3,4,5]"))));
    QByteArray got;
    const auto all = runTask(store.readInPieces(QStringLiteral("x.json"), 100, 4, [&](QByteArrayView piece) {
        got += piece;
        return true;
    }));
    EXPECT_TRUE(all.read);
    EXPECT_FALSE(all.stopped);
    EXPECT_EQ(got, QByteArray("[1,2,3,4,5]"));
    const auto stopped =
        runTask(store.readInPieces(QStringLiteral("x.json"), 100, 4, [](QByteArrayView) { return false; }));
    // A callback that returns false ends the reading early, but that is no failure: read stays
    // true, and the file stays in place for the cap check further down.
    EXPECT_TRUE(stopped.read);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(runTask(store.readInPieces(QStringLiteral("none.json"), 100, 4, [](QByteArrayView) {
                     return true;
                 })).read);

    const QString data = dir.path() + QStringLiteral("/support/data");
    QDir().mkpath(data + QStringLiteral("/p.json"));
    const auto unreadable =
        runTask(store.readInPieces(QStringLiteral("p.json"), 100, 4, [](QByteArrayView) { return true; }));
    EXPECT_FALSE(unreadable.read);
    EXPECT_EQ(QDir(data).entryList({QStringLiteral("p.json.unreadable-*")}).size(), 1);
    // The same 11 bytes against a cap of 5: the file is refused and set aside although its content
    // is readable.
    EXPECT_FALSE(
        runTask(store.readInPieces(QStringLiteral("x.json"), 5, 4, [](QByteArrayView) { return true; })).read)
        << "larger than its cap";
    EXPECT_EQ(QDir(data).entryList({QStringLiteral("x.json.unreadable-*")}).size(), 1);
}

// Past the cap by its size at the start, or grown past it while it is read in pieces: the file is
// set aside the same way, whole; at the start not a byte of it is handed over.
TEST_F(JsonFileStoreTest, AFilePastItsCapIsSetAsideWholeHoweverItIsFound) {
    const QString data = dir.path() + QStringLiteral("/support/data");
    const QString path = data + QStringLiteral("/g.json");
    struct Case {
        const char* what;
        QByteArray bytes;
        QByteArray grownBy; // appended once the first piece is handed over
        qint64 handedOver;  // bytes the pieces gave before the refusal
    };
    // The cap is 10 and a piece is 4 bytes. The first file has 13 bytes and is refused at once.
    // The second starts with 7 and grows to 15 after its first piece; the second piece brings the
    // total to 8, and a third would make 12, so 8 bytes are handed over before the refusal.
    const Case cases[] = {
        {"too large to begin with", "[1,2,3,4,5,6]", {}, 0},
        {"grows past the cap while it is read", "[1,2,3]", "xxxxxxxx", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case set aside, so exactly one such file can be expected below;
        // the next write makes the folder again.
        QDir(data).removeRecursively();
        ASSERT_TRUE(runTask(store.writeUtf8(QStringLiteral("g.json"), c.bytes)));
        qint64 handed = 0;
        const auto outcome =
            runTask(store.readInPieces(QStringLiteral("g.json"), 10, 4, [&](QByteArrayView piece) {
                // Nothing has been counted yet on the first call only, so the file grows once. The
                // QFile closes at the end of this block, which puts the added bytes on disk before
                // the next piece is read.
                if (handed == 0 && !c.grownBy.isEmpty()) {
                    QFile file(path);
                    EXPECT_TRUE(file.open(QIODevice::Append));
                    file.write(c.grownBy);
                }
                handed += piece.size();
                return true;
            }));
        EXPECT_FALSE(outcome.read);
        EXPECT_EQ(handed, c.handedOver);
        EXPECT_FALSE(QFileInfo::exists(path));
        const QStringList aside = QDir(data).entryList({QStringLiteral("g.json.unreadable-*")});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(data + QLatin1Char('/') + aside.first());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The kept file includes the bytes added during the reading, 15 in the second case, not
        // just the 8 handed over.
        EXPECT_EQ(kept.readAll(), c.bytes + c.grownBy);
    }
}

TEST_F(JsonFileStoreTest, CallsReachTheDiskInTheirOrder) {
    // The tasks are collected without waiting, so twenty writes and a read of one file are open
    // together. The read was asked for last and must give "19", the text of the last write.
    std::vector<QCoro::Task<bool>> writes;
    for (int i = 0; i < 20; ++i) {
        writes.push_back(store.write(QStringLiteral("o.json"), QString::number(i)));
    }
    auto read = store.read(QStringLiteral("o.json"));
    for (auto& w : writes) {
        EXPECT_TRUE(runTask(std::move(w)));
    }
    EXPECT_EQ(runTask(std::move(read)), QStringLiteral("19"));
}

TEST_F(JsonFileStoreTest, InvalidUtf8IsReported) {
    QDir().mkpath(dir.path() + QStringLiteral("/support/data"));
    QFile f(dir.path() + QStringLiteral("/support/data/b.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The byte ff can't occur in UTF-8. It is written by hand because write takes a QString, which
    // would be encoded properly.
    f.write("\"\xff\"");
    f.close();
    const auto text = runTask(store.readText(QStringLiteral("b.json")));
    // Bad encoding still yields a result: the flag reports it and the bytes come back unchanged,
    // unlike a file that can't be read.
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->validUtf8);
    EXPECT_EQ(text->bytes, QByteArray("\"\xff\""));
}

} // namespace
