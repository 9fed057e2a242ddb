// The release record, the version comparison and the installer's name.

#include "services/update/update_rules.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Each row goes through the real JSON parser before `fromJson`, so a table can tell the number
// 18.0 from the text "18.0". The text has to be valid JSON.
AppUpdateInfo recordOf(const char* json) {
    return AppUpdateInfo::fromJson(parseJson(std::string_view(json)));
}

// Fills in the version and the build by hand and leaves the other fields at their defaults, so the
// comparison tests don't depend on how a record is parsed. `fromLatin1` is enough because the
// versions passed here are plain ASCII.
AppUpdateInfo release(const char* version, qint64 build) {
    AppUpdateInfo info;
    info.version = QString::fromLatin1(version);
    info.buildNumber = build;
    return info;
}

// A build number that can't be read becomes 0 instead of failing the record. A JSON number loses
// its fraction towards zero, so 18.9 gives 18 and -18.9 gives -18. Text is stricter: it must be a
// whole number from end to end, with an optional sign and an optional 0x, so "0x12" gives 18 while
// "18.0", " 18" and "12a" give 0. A value outside the range of `qint64` also gives 0 and is not
// clamped to the nearest limit.
TEST(UpdateRecord, BuildNumbers) {
    const std::pair<const char*, qint64> cases[] = {
        {R"({"buildNumber": "18"})", 18},
        {R"({"buildNumber": 18})", 18},
        {R"({"buildNumber": 18.0})", 18},
        {R"({"buildNumber": 18.9})", 18},
        {R"({"buildNumber": -18.9})", -18},
        {R"({"buildNumber": "abc"})", 0},
        {R"({})", 0},
        {R"({"buildNumber": null})", 0},
        {R"({"buildNumber": "0x12"})", 18},
        {R"({"buildNumber": "-0x12"})", -18},
        {R"({"buildNumber": "-5"})", -5},
        {R"({"buildNumber": "+5"})", 5},
        {R"({"buildNumber": 1e30})", 0},
        {R"({"buildNumber": -1e30})", 0},
        {R"({"buildNumber": 9223372036854775807})", 9223372036854775807},
        {R"({"buildNumber": 18446744073709551615})", 0},
        {R"({"buildNumber": "9223372036854775807"})", 9223372036854775807},
        {R"({"buildNumber": "-9223372036854775808"})", std::numeric_limits<qint64>::min()},
        {R"({"buildNumber": "9223372036854775808"})", 0},
        {R"({"buildNumber": "18.0"})", 0},
        {R"({"buildNumber": " 18"})", 0},
        {R"({"buildNumber": "0x"})", 0},
        {R"({"buildNumber": "12a"})", 0},
        {R"({"buildNumber": ""})", 0},
        {R"({"buildNumber": "-"})", 0},
        {R"({"buildNumber": "١٨"})", 0},
        {R"({"buildNumber": true})", 0},
        {R"({"buildNumber": [18]})", 0},
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(recordOf(json).buildNumber, expected) << json;
    }
}

// A missing key and an explicit null must end the same way: the version falls back to 0.0.0, and
// the notes stay unset rather than becoming an empty text.
TEST(UpdateRecord, DefaultsAndTextForms) {
    const AppUpdateInfo empty = recordOf("{}");
    EXPECT_EQ(empty.version, QStringLiteral("0.0.0"));
    EXPECT_EQ(empty.fullVersion(), QStringLiteral("0.0.0+0"));
    EXPECT_TRUE(empty.downloadUrl.isEmpty());
    EXPECT_TRUE(empty.fileName.isEmpty());
    EXPECT_EQ(empty.notes, std::nullopt);
    EXPECT_EQ(empty.publishedAt, std::nullopt);

    // Text fields also accept JSON numbers, which turn into their decimal text: version 2 reads
    // "2" and the timestamp keeps its digits. The build is hexadecimal text, 0x14 = 20, hence
    // "2+20" below.
    const AppUpdateInfo full = recordOf(
        R"({"version": 2, "buildNumber": "0x14", "downloadUrl": "https://h/s.exe", "fileName": "s.exe",)"
        R"( "notes": "Исправления", "publishedAt": 1700000000, "channel": 5, "mandatory": "yes"})");
    EXPECT_EQ(full.version, QStringLiteral("2"));
    EXPECT_EQ(full.fullVersion(), QStringLiteral("2+20"));
    EXPECT_EQ(full.downloadUrl, QStringLiteral("https://h/s.exe"));
    EXPECT_EQ(full.fileName, QStringLiteral("s.exe"));
    EXPECT_EQ(full.notes, QStringLiteral("Исправления"));
    EXPECT_EQ(full.publishedAt, QStringLiteral("1700000000"));

    const AppUpdateInfo nulls = recordOf(R"({"version": null, "notes": null, "fileName": 1.5})");
    EXPECT_EQ(nulls.version, QStringLiteral("0.0.0"));
    EXPECT_EQ(nulls.notes, std::nullopt);
    EXPECT_EQ(nulls.fileName, QStringLiteral("1.5"));
}

// The text is split at the dots, and a part that isn't a number counts as 0 without shifting the
// parts after it. In "1..2" the gap between the dots keeps its place, giving 1, 0, 2.
TEST(UpdateVersions, Parts) {
    EXPECT_EQ(updates::parseVersion(QStringLiteral("1.4.10")), (QList<qint64>{1, 4, 10}));
    // "3-beta" is one part and not a number, so the whole part becomes 0; the leading 3 is not
    // salvaged.
    EXPECT_EQ(updates::parseVersion(QStringLiteral("3-beta.2")), (QList<qint64>{0, 2}));
    EXPECT_EQ(updates::parseVersion(QStringLiteral("")), (QList<qint64>{0}));
    EXPECT_EQ(updates::parseVersion(QStringLiteral("1..2")), (QList<qint64>{1, 0, 2}));
}

// Versions are compared first, part by part as numbers, and the build number decides when they are
// equal. So 1.4.10 beats 1.4.2 although it sorts lower as text, and 1.9.9 with build 999 still
// loses to 2.0.0 with build 1.
TEST(UpdateVersions, Comparison) {
    struct Case {
        const char* running;
        const char* build;
        AppUpdateInfo offered;
        bool newer;
    };
    const Case cases[] = {
        {"1.4.2", "17", release("1.4.10", 1), true},    {"1.4.2", "17", release("1.4.2", 17), false},
        {"1.4.2", "17", release("1.4.2", 18), true},    {"1.4.2", "17", release("1.4.2", 16), false},
        {"2.0.0", "1", release("1.9.9", 999), false},   {"2.0.0", "1", release("10.0.0", 0), true},
        {"1.4.0", "3", release("1.4", 4), true},        {"1.4.0", "3", release("1.4", 3), false},
        {"1.4", "3", release("1.4.0.9", 3), false},     {"1.4.0", "3", release("1.4.0-rc", 9), true},
        {"1.4.3-beta", "3", release("1.4.1", 9), true}, {"2.0.0", "19", recordOf("{}"), false},
        {"0.0.0", "0", recordOf("{}"), false},          {"2.0.0", "0x13", release("2.0.0", 20), true},
        {"2.0.0", "-1", release("2.0.0", 0), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            updates::isNewerVersion(QString::fromLatin1(c.running), QString::fromLatin1(c.build), c.offered),
            c.newer)
            << c.running << "+" << c.build << " against " << c.offered.fullVersion().toStdString();
    }
}

// An offered build that can't be read falls back to 0, but a running build that can't be read
// throws, because a silent 0 would make almost any offered build look newer.
TEST(UpdateVersions, ARunningBuildThatIsNoWholeNumberFailsOnlyWhenTheBuildsDecide) {
    for (const char* build : {"19.0", "abc", "", " 19"}) {
        EXPECT_THROW(updates::isNewerVersion(QStringLiteral("2.0.0"), QString::fromLatin1(build),
                                             release("2.0.0", 20)),
                     UpdateError)
            << build;
    }
    // The third part already settles it, 1 against 0, so "abc" must not get in the way of the
    // answer.
    EXPECT_TRUE(updates::isNewerVersion(QStringLiteral("2.0.0"), QStringLiteral("abc"), release("2.0.1", 0)));
}

// The name keeps what follows the last slash or backslash, must end in .exe in any letter case,
// and may not contain a colon, which on Windows marks a drive or an alternate stream. Device names
// are refused by what stands before the first dot, ignoring case and trailing spaces, so
// "aux.setup.exe" and "CON .exe" fail. The match covers the whole stem, which lets "console.exe"
// and "COM10.exe" through.
TEST(UpdateInstaller, FileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Velmora-Setup-2.1.0.exe", "Velmora-Setup-2.1.0.exe"},
        {"releases/2.1/Velmora-Setup.exe", "Velmora-Setup.exe"},
        {"..\\..\\Windows\\System32\\evil.EXE", "evil.EXE"},
        {"a/b\\setup.Exe", "setup.Exe"},
        {"Установка Velmora.exe", "Установка Velmora.exe"},
        {"console.exe", "console.exe"},
        {"COM10.exe", "COM10.exe"},
        {"", nullptr},
        {"dir/", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"a/..", nullptr},
        {"setup.exe:stream", nullptr},
        {"setup:x.exe", nullptr},
        {"C:setup.exe", nullptr},
        {"CON.exe", nullptr},
        {"nul.exe", nullptr},
        {"aux.setup.exe", nullptr},
        {"Com1.exe", nullptr},
        {"LPT9.exe", nullptr},
        {"COM\u00B9.exe", nullptr},
        {"CON .exe", nullptr},
        {"conout$.exe", nullptr},
        {"setup.msi", nullptr},
        {"setup.exe.txt", nullptr},
        {"setup.exe.", nullptr},
        {"setup.exe ", nullptr},
        {"setup", nullptr},
    };
    for (const auto& [given, expected] : cases) {
        // UTF-8 is needed for the Cyrillic name and for the superscript digit in the COM row;
        // Latin-1 would turn both into other characters.
        const auto name = updates::installerFileName(QString::fromUtf8(given));
        // `fromUtf8(nullptr)` yields a null QString, which is still a value and not equal to
        // `nullopt`, so refusals need a branch of their own.
        if (expected == nullptr) {
            EXPECT_EQ(name, std::nullopt) << given;
        } else {
            EXPECT_EQ(name, QString::fromUtf8(expected)) << given;
        }
    }
}

} // namespace
