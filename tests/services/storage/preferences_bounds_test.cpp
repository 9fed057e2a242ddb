// Everything the program keeps in the preferences file, each kind filled to its bound with the
// text that takes the most room there, still makes a file its reader accepts.

#include "platform/stores/json_file_preferences.h"
#include "platform/stores/regular_file.h"
#include "services/api_docs/api_docs_projects_file.h"
#include "services/storage/storage_service.h"
#include "services/sync/sync_state.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

using namespace velmora;

namespace {

TEST(PreferencesBounds, EveryStoredKindAtItsBoundFitsTheFile) {
    // A control character is written as six bytes, a quote as two.
    const QString longestSetting(StorageService::kMaxSettingLength, QChar(0x01));
    const struct {
        const char* key;
        QString value;
    } settings[] = {
        {StorageService::kSessionId, longestSetting},
        {StorageService::kUser, QString(StorageService::kMaxSettingLength, u'"')},
        {StorageService::kThemeMode, longestSetting},
        {StorageService::kLastMainSection, longestSetting},
        {StorageService::kWindowBounds, longestSetting},
        // The projects list kept here when its own file cannot be written, at its limit.
        {ApiDocsProjectsFile::kLegacyPreference, QString(files::kMaxPreferencesBytes / 4, u'"')},
    };
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/preferences.json");
    QStringList reports;
    auto prefs =
        JsonFilePreferences::open(path, [&](const QString& message, const QString&) { reports << message; });
    // The sync records of as many projects as their share takes, each with its longest state,
    // newest revision and record of earlier manifests.
    SyncRecords records(*prefs);
    SeenEnvelopes seen;
    for (int i = 0; i < SeenEnvelopes::kLimit; ++i) {
        seen.add(QStringLiteral("%1").arg(i, 22, 10, QChar(u'0')), i);
    }
    SyncState longest;
    longest.manifest = QString(22, u'm');
    for (int i = 0; i < 2000; ++i) {
        longest.setHash(QStringLiteral("%1").arg(i, 24, 10, QChar(u'0')), QString(64, u'a'));
    }
    for (int project = 0; project < 40; ++project) {
        const QString id = QStringLiteral("%1_project").arg(1714550000000000 + project);
        longest.revision = project + 1;
        records.saveSeen(id, seen);
        records.saveState(id, longest);
        records.saveNewest(id, {project + 1, QStringLiteral("keyid")});
    }
    EXPECT_LE(records.bytesUsed(), SyncRecords::kBudgetBytes);
    // Then the settings, each written once (the records rewrite a small file many times).
    for (const auto& s : settings) {
        ASSERT_TRUE(prefs->setString(QString::fromLatin1(s.key), s.value)) << s.key;
    }
    ASSERT_TRUE(prefs->setBool(QString::fromLatin1(StorageService::kAutoCheckUpdates), false));

    EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    const qint64 size = QFileInfo(path).size();
    EXPECT_LE(size, files::kMaxPreferencesBytes);
    std::cout << "preferences file with every kind at its bound: " << size << " bytes of "
              << files::kMaxPreferencesBytes << "\n";
    const auto reopened = JsonFilePreferences::open(path);
    EXPECT_FALSE(reopened->keptAside().has_value());
    for (const auto& s : settings) {
        EXPECT_EQ(reopened->getString(QString::fromLatin1(s.key)), s.value) << s.key;
    }
    EXPECT_EQ(reopened->getBool(QString::fromLatin1(StorageService::kAutoCheckUpdates)), false);
    EXPECT_EQ(SyncRecords(*reopened).state(QStringLiteral("1714550000000039_project"))->revision, 40);
}

} // namespace
