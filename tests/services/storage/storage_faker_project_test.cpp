/*
 * Checks how the storage service keeps the faker project text: as the exact bytes of one file in
 * the data folder, with an older preference entry used when there is no file. A test puts the
 * file, the preference or the folder into some state, runs the save and read tasks to their end,
 * and compares the result with what is left on disk and in the preferences.
 */
#include "support/storage_fixture.h"

using namespace velmora;
using velmora::test::runTask;

namespace {

const QString kFile = QStringLiteral("faker_project.json");
const QString kLegacy = QStringLiteral("faker_project");

class FakerProjectStorageTest : public velmora::test::StorageTest {
protected:
    std::optional<QString> get() { return runTask(storage->getFakerProject()); }
    void save(const QString& text) { runTask(storage->saveFakerProject(text)); }
};

TEST_F(FakerProjectStorageTest, TextIsKeptExactly) {
    // The line breaks, uneven spacing and 1.0 would not all survive parsing and writing again, so
    // equal bytes mean the text is stored as given.
    const QString text = QStringLiteral("{\n  \"name\": \"Мок\",\n  \"port\": 3000, \"ratio\": 1.0\n}");
    save(text);
    EXPECT_EQ(fileBytes(kFile), text.toUtf8());
    EXPECT_EQ(get(), text);
    EXPECT_FALSE(QFile::exists(dataPath(kFile) + QStringLiteral(".tmp")));
}

TEST_F(FakerProjectStorageTest, AnExistingFileWinsEvenWhenEmpty) {
    prefs.setString(kLegacy, QStringLiteral("{\"legacy\":true}"));
    putFile(kFile, "");
    // An empty file gives an empty text, not nullopt, so the preference is neither read nor
    // removed.
    EXPECT_EQ(get(), QString());
    EXPECT_TRUE(prefs.contains(kLegacy));
}

TEST_F(FakerProjectStorageTest, LegacyPreferenceMovesIntoTheFile) {
    EXPECT_EQ(get(), std::nullopt);
    prefs.setString(kLegacy, QString());
    // An empty preference counts as no project.
    EXPECT_EQ(get(), std::nullopt);
    prefs.setString(kLegacy, QStringLiteral("{\"legacy\":true}"));
    EXPECT_EQ(get(), QStringLiteral("{\"legacy\":true}"));
    EXPECT_FALSE(prefs.contains(kLegacy));
    EXPECT_EQ(fileBytes(kFile), "{\"legacy\":true}");
}

TEST_F(FakerProjectStorageTest, BlockedDataFolderFallsBackToTheLegacyPreference) {
    blockDataFolder();
    save(QStringLiteral("{\"v\":1}"));
    EXPECT_EQ(prefs.getString(kLegacy), QStringLiteral("{\"v\":1}"));
    EXPECT_EQ(get(), QStringLiteral("{\"v\":1}"));
    EXPECT_TRUE(prefs.contains(kLegacy)) << "the move waits for a writable folder";

    unblockDataFolder();
    // This read makes the postponed move, and the entry goes with it.
    EXPECT_EQ(get(), QStringLiteral("{\"v\":1}"));
    EXPECT_FALSE(prefs.contains(kLegacy));
    save(QStringLiteral("{\"v\":2}"));
    EXPECT_EQ(fileBytes(kFile), "{\"v\":2}");
}

TEST_F(FakerProjectStorageTest, AFileTheMockServerCannotReadIsKeptBeforeItIsReplaced) {
    // Cut-off JSON is still returned as it is; the save then keeps these bytes in a copy.
    putFile(kFile, "{\"routes\": [");
    EXPECT_EQ(get(), QStringLiteral("{\"routes\": ["));
    save(QStringLiteral("{\"routes\":[]}"));
    const QStringList copies = unreadableCopies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(fileBytes(copies.first()), "{\"routes\": [");

    // A readable file needs no copy.
    putFile(kFile, "{\"routes\":[]}");
    get();
    EXPECT_EQ(unreadableCopies().size(), 1);
}

TEST_F(FakerProjectStorageTest, ReadDuringAPendingSaveGivesTheSavedText) {
    save(QStringLiteral("{\"v\":1}"));
    bool saved = false;
    auto pending = [](StorageService* store, bool* done) -> QCoro::Task<> {
        co_await store->saveFakerProject(QStringLiteral("{\"v\":2}"));
        *done = true;
    }(storage, &saved);
    // The task runs at once up to its first suspension, so the save has begun but not ended here.
    ASSERT_FALSE(saved);
    EXPECT_EQ(get(), QStringLiteral("{\"v\":2}"));
    EXPECT_EQ(get(), QStringLiteral("{\"v\":2}")) << "every read meanwhile, not just the first";
    ASSERT_TRUE(velmora::test::waitUntil([&] { return saved; }));
    EXPECT_EQ(fileBytes(kFile), "{\"v\":2}");
}

} // namespace
