/*
 * Exercises a key-value store kept in one JSON file, and the write to a temporary file followed by
 * a rename, on real files in a temporary folder. Helpers plant or read raw bytes beside the store,
 * and a second open of the same path shows what reached the disk, as opposed to what the first
 * object holds in memory. A setter returns whether the file was written; when it was not, the
 * value still holds in memory and goes out with the next write that succeeds. Content that cannot
 * be used is moved to another name, which frees the path for a new file.
 */
#include "platform/stores/atomic_file.h"
#include "platform/stores/json_file_preferences.h"
#include "support/odd_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

class JsonFilePreferencesTest : public ::testing::Test {
protected:
    // The folder in the middle does not exist at first, so a store opened on a fresh fixture has
    // to make it before it can save.
    QString path() const { return dir.path() + QStringLiteral("/Velmora/preferences.json"); }
    // Gives no bytes when the file cannot be opened, so a missing file and an empty one look the
    // same here.
    QByteArray bytes(const QString& p) const {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes straight to the final path, past the store. The file is flushed and closed as the
    // function returns, so an open that follows reads the whole content.
    void put(const QByteArray& content) const {
        QDir().mkpath(dir.path() + QStringLiteral("/Velmora"));
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QTemporaryDir dir;
};

TEST_F(JsonFilePreferencesTest, ValuesSurviveAReopenWithTheirKinds) {
    {
        // Lives only in this block: the values checked after it can have come from nowhere but the
        // disk. The file does not exist yet, which counts as an empty store and not as an error.
        auto prefs = JsonFilePreferences::open(path());
        EXPECT_TRUE(prefs->keys().isEmpty());
        EXPECT_TRUE(prefs->setString(QStringLiteral("theme_mode"), QStringLiteral("dark")));
        EXPECT_TRUE(prefs->setBool(QStringLiteral("auto_check_updates"), false));
        // The dots and the slash belong to one flat key, and the value is a text that merely looks
        // like JSON, so it has to come back as text with its quotes and its non-ASCII letter.
        EXPECT_TRUE(prefs->setString(QStringLiteral("sync.state.v1.a/b"), QStringLiteral("{\"rev\":1} Ж")));
        EXPECT_TRUE(prefs->setString(QStringLiteral("gone"), QStringLiteral("x")));
        EXPECT_TRUE(prefs->remove(QStringLiteral("gone")));
    }
    auto prefs = JsonFilePreferences::open(path());
    EXPECT_EQ(prefs->getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
    // The getter returns an optional, which equals false only if it holds false; a lost key would
    // give nullopt and fail here.
    EXPECT_EQ(prefs->getBool(QStringLiteral("auto_check_updates")), false);
    EXPECT_EQ(prefs->getString(QStringLiteral("sync.state.v1.a/b")), QStringLiteral("{\"rev\":1} Ж"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("gone")));
    // A text is not a boolean and a boolean is not a text.
    EXPECT_EQ(prefs->getBool(QStringLiteral("theme_mode")), std::nullopt);
    EXPECT_EQ(prefs->getString(QStringLiteral("auto_check_updates")), std::nullopt);
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".tmp")));
}

TEST_F(JsonFilePreferencesTest, ValuesOfOtherKindsInTheFileAreKept) {
    put(R"({"n": 5, "list": [1, 2.5], "s": "x"})");
    auto prefs = JsonFilePreferences::open(path());
    // No text does not mean no key: a value of another kind yields nullopt from the getter while
    // contains still finds it.
    EXPECT_EQ(prefs->getString(QStringLiteral("n")), std::nullopt);
    EXPECT_TRUE(prefs->contains(QStringLiteral("n")));
    // One change rewrites the whole file, so values that the getters cannot return must be carried
    // along or they would be lost here.
    prefs->setString(QStringLiteral("s"), QStringLiteral("y"));
    const Json saved = parseJson(bytes(path()).toStdString());
    EXPECT_EQ(saved["n"], 5);
    EXPECT_EQ(saved["list"][1], 2.5);
    EXPECT_EQ(saved["s"], "y");
}

TEST_F(JsonFilePreferencesTest, AnUnreadableFileIsKeptAndTheStoreStartsEmpty) {
    // A text cut off in the middle, then two that are valid JSON: only an object at the top level
    // can hold preferences, so an array or a string is set aside as well.
    for (const QByteArray& content :
         {QByteArray("{\"theme_mode\": "), QByteArray("[1,2]"), QByteArray("\"x\"")}) {
        // Each round starts with no folder, or the copies of earlier rounds would be counted too.
        QDir(dir.path() + QStringLiteral("/Velmora")).removeRecursively();
        put(content);
        auto prefs = JsonFilePreferences::open(path());
        EXPECT_TRUE(prefs->keys().isEmpty()) << content.toStdString();
        const QStringList copies = QDir(dir.path() + QStringLiteral("/Velmora"))
                                       .entryList({QStringLiteral("preferences.json.unreadable-*")});
        ASSERT_EQ(copies.size(), 1) << content.toStdString();
        EXPECT_EQ(bytes(dir.path() + QStringLiteral("/Velmora/") + copies.first()), content);
        // The bad file has left the path, so the first change creates a good one there, which the
        // next open reads normally.
        prefs->setString(QStringLiteral("k"), QStringLiteral("v"));
        EXPECT_EQ(JsonFilePreferences::open(path())->getString(QStringLiteral("k")), QStringLiteral("v"));
    }
}

TEST_F(JsonFilePreferencesTest, FailuresToOpenAndToWrite) {
    // A regular file stands where the folder should be, so the folder cannot be made and open
    // throws instead of returning a store that could not save.
    QFile blocker(dir.path() + QStringLiteral("/Velmora"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(JsonFilePreferences::open(path()), PreferencesError);
    ASSERT_TRUE(blocker.remove());

    // The preferences path is a folder: it cannot be read.
    QDir().mkpath(path());
    EXPECT_THROW(JsonFilePreferences::open(path()), PreferencesError);
    QDir(path()).removeRecursively();

    auto prefs = JsonFilePreferences::open(path());
    ASSERT_TRUE(prefs->setString(QStringLiteral("a"), QStringLiteral("1")));
    // The temporary file cannot be made: the change is held for the run and reported.
    QDir().mkpath(path() + QStringLiteral(".tmp"));
    EXPECT_FALSE(prefs->setString(QStringLiteral("b"), QStringLiteral("2")));
    EXPECT_EQ(prefs->getString(QStringLiteral("b")), QStringLiteral("2"));
    // A fresh open sees only the disk, where "b" never arrived, while the first object still
    // answers with 2.
    EXPECT_EQ(JsonFilePreferences::open(path())->getString(QStringLiteral("b")), std::nullopt);
    QDir(path() + QStringLiteral(".tmp")).removeRecursively();
    // Saving "c" writes all that is held in memory. The file goes from {a} straight to {a, b, c},
    // so the change that failed before is made good without being set again.
    EXPECT_TRUE(prefs->setString(QStringLiteral("c"), QStringLiteral("3")));
    EXPECT_EQ(JsonFilePreferences::open(path())->getString(QStringLiteral("b")), QStringLiteral("2"));
}

TEST_F(JsonFilePreferencesTest, ASpecialOrHugeFileIsMovedAsideUnreadAndTheStoreStartsEmpty) {
    const QString folder = dir.path() + QStringLiteral("/Velmora");
    // The size passed in is one byte over the cap, the smallest file that has to be refused for
    // its length.
    for (const test::SpecialFile& special : test::specialFiles(files::kMaxPreferencesBytes + 1)) {
        SCOPED_TRACE(special.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        special.make(path());
        QElapsedTimer clock;
        clock.start();
        auto prefs = JsonFilePreferences::open(path());
        // Tells an open that judges the file by its kind and size from one that waits on it or
        // reads it through.
        EXPECT_LT(clock.elapsed(), 2000);
        EXPECT_TRUE(prefs->keys().isEmpty());
        const QStringList aside = test::keptAside(folder, QStringLiteral("preferences.json"));
        ASSERT_EQ(aside.size(), 1);
        // The helper lists bare names and the store reports a full path, so the folder is put in
        // front before they are compared.
        EXPECT_EQ(prefs->keptAside(), folder + QLatin1Char('/') + aside.first());
        EXPECT_FALSE(prefs->refusal().isEmpty());
        // The first change makes a regular file; what was there stays where it was put.
        ASSERT_TRUE(prefs->setString(QStringLiteral("theme_mode"), QStringLiteral("dark")));
        // isFile follows links and would be true for a link to a regular file, so the link has to
        // be ruled out separately.
        EXPECT_TRUE(QFileInfo(path()).isFile() && !QFileInfo(path()).isSymLink());
        EXPECT_EQ(JsonFilePreferences::open(path())->getString(QStringLiteral("theme_mode")),
                  QStringLiteral("dark"));
        // The same single name as before: neither the change nor the reopening set anything else
        // aside.
        EXPECT_EQ(test::keptAside(folder, QStringLiteral("preferences.json")), aside);
    }
    // Within the cap, a file is read whole.
    QDir(folder).removeRecursively();
    // The text around the value takes 9 bytes, 7 before it and 2 after it, so the file is 12 - 9 =
    // 3 bytes under the cap.
    put("{\"k\": \"" + QByteArray(files::kMaxPreferencesBytes - 12, 'x') + "\"}");
    EXPECT_EQ(JsonFilePreferences::open(path())->getString(QStringLiteral("k"))->size(),
              files::kMaxPreferencesBytes - 12);
}

// The writer never writes what its reader would set aside: a change that would take the file past
// the cap keeps the last file that fits, is held for the run, and is reported once.
TEST_F(JsonFilePreferencesTest, NeverWritesAFileLargerThanItsReaderAccepts) {
    QStringList reports;
    auto prefs = JsonFilePreferences::open(
        path(), [&](const QString& message, const QString&) { reports << message; });
    ASSERT_TRUE(prefs->setString(QStringLiteral("theme_mode"), QStringLiteral("dark")));
    // An empty value puts the key and its quotes into the file, so the size measured next is all
    // that surrounds the value.
    ASSERT_TRUE(prefs->setString(QStringLiteral("k"), QString()));
    // The file's size for a value of n plain characters under "k".
    const qint64 overhead = QFileInfo(path()).size();
    // An x takes one byte and needs no escape, so the file grows by exactly one byte for each.
    // With an overhead of 40, a file of 1000 bytes needs 960 of them.
    const auto valueFor = [&](qint64 fileSize) { return QString(fileSize - overhead, u'x'); };

    // The order matters: the file at the cap is the one that must survive both refusals, and the
    // two refusals stand next to each other so that the second can be seen to add no report.
    const struct {
        const char* name;
        qint64 size;
        bool written;
    } cases[] = {
        {"one byte under the cap", files::kMaxPreferencesBytes - 1, true},
        {"at the cap", files::kMaxPreferencesBytes, true},
        {"one byte over", files::kMaxPreferencesBytes + 1, false},
        {"further over", files::kMaxPreferencesBytes + 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = bytes(path());
        EXPECT_EQ(prefs->setString(QStringLiteral("k"), valueFor(c.size)), c.written);
        // Memory takes the new value whether or not the file did, so the getter and the disk
        // differ after a refusal.
        EXPECT_EQ(prefs->getString(QStringLiteral("k"))->size(), c.size - overhead) << "held for the run";
        if (c.written) {
            EXPECT_EQ(QFileInfo(path()).size(), c.size);
        } else {
            EXPECT_EQ(bytes(path()), before) << "the last file that fits stays";
        }
        const auto reopened = JsonFilePreferences::open(path());
        // The reader accepted the file, also at exactly the cap, so writer and reader agree on
        // where the limit lies.
        EXPECT_FALSE(reopened->keptAside().has_value());
        EXPECT_EQ(reopened->getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
    }
    EXPECT_EQ(reports.size(), 1) << "said once";
    // Back under the cap it writes again, and the next time past it is said again.
    EXPECT_TRUE(prefs->setString(QStringLiteral("k"), QStringLiteral("small")));
    EXPECT_EQ(JsonFilePreferences::open(path())->getString(QStringLiteral("k")), QStringLiteral("small"));
    EXPECT_FALSE(prefs->setString(QStringLiteral("k"), valueFor(files::kMaxPreferencesBytes + 1)));
    EXPECT_EQ(reports.size(), 2);
}

TEST(AtomicFile, ReplacesAnExistingFileAndKeepsItWhenTheWriteFails) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.json");
    ASSERT_TRUE(files::replaceFileAtomically(path, "old"));
    ASSERT_TRUE(files::replaceFileAtomically(path, "new"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new");
    f.close();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    // The mask keeps only the read bits of the group and of others; zero means that neither can
    // read the file.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // Unlike a leftover file or link, a folder under the temporary name is not replaced. The write
    // fails before the rename, so the target is never touched.
    QDir().mkpath(path + QStringLiteral(".tmp"));
    QString error;
    EXPECT_FALSE(files::replaceFileAtomically(path, "newer", &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new");
}

// A killed write leaves "<path>.tmp" behind, with whatever it was by then: the next write makes
// its own file in its place, never writes through what stands there.
TEST(AtomicFile, ALeftoverTemporaryFileIsReplacedNotWrittenThrough) {
    const struct {
        const char* what;
        bool link;         // a link to "elsewhere", else a file of its own
        bool targetExists; // the link's target is there
    } cases[] = {
        {"a file open to everyone", false, false},
        {"a link to another file", true, true},
        {"a link to nowhere", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.json"));
        const QString tmp = path + QStringLiteral(".tmp");
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        if (c.targetExists) {
            QFile target(elsewhere);
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.write("someone else's");
            target.close();
            // Set explicitly, as the umask would otherwise decide the mode. The same 0644 at the
            // end then shows that the link's target was not changed.
            ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0644), 0);
        }
        if (c.link) {
            test::makeLink(elsewhere, tmp);
        } else {
            QFile leftover(tmp);
            ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
            leftover.write("half a write");
            leftover.close();
            // Open to everyone on purpose: writing into this file would keep its mode, so the 0600
            // expected of the result shows that a new file was made.
            ASSERT_EQ(::chmod(QFile::encodeName(tmp).constData(), 0644), 0);
        }

        ASSERT_TRUE(files::replaceFileAtomically(path, "new"));
        EXPECT_EQ(test::modeOf(path), 0600) << "a regular file of the owner's alone, not a link";
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), "new");
        // exists follows links and is false for one that leads nowhere, so a link left in place
        // has to be asked for separately.
        EXPECT_FALSE(QFileInfo(tmp).exists() || QFileInfo(tmp).isSymLink());
        if (c.targetExists) {
            QFile target(elsewhere);
            ASSERT_TRUE(target.open(QIODevice::ReadOnly));
            EXPECT_EQ(target.readAll(), "someone else's");
            EXPECT_EQ(test::modeOf(elsewhere), 0644);
        } else {
            // Opening a dangling link for writing would normally create its target, so a file here
            // would give away a write through the link.
            EXPECT_FALSE(QFileInfo::exists(elsewhere)) << "nothing made where the link pointed";
        }
    }
}

} // namespace
