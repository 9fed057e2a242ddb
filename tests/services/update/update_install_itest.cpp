// The download, the signature check and the hand-off against the local update service.

#include "platform/crypto/crypto.h"
#include "update_test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// Drives downloadAndInstallUpdate() from the download through the signature check to the start of
// the script. A test picks the file the service serves with the installerFile switch, passes a
// record made by release(), and then looks at three things: how the call ended, what lies in the
// temporary folder, and which commands m_launcher recorded. The service, the authority and the
// sample installers are shared between tests, while single dependencies are replaced in a local
// copy. Most refusals are expected to leave the launcher's list empty.
class UpdateInstallTest : public UpdateServiceTest {
protected:
    // The download address stays the same whatever name is given. The name therefore affects only
    // the local file, and the switches alone decide the bytes that arrive.
    AppUpdateInfo release(const QString& fileName = QStringLiteral("Velmora-Setup-2.1.0.exe")) const {
        AppUpdateInfo info;
        info.version = QStringLiteral("2.1.0");
        info.buildNumber = 20;
        info.fileName = fileName;
        info.downloadUrl = s_service->baseUrl() + QStringLiteral("/downloads/Velmora-Setup-2.1.0.exe");
        return info;
    }
};

TEST_F(UpdateInstallTest, AVerifiedInstallerIsHandedToTheScript) {
    ASSERT_TRUE(s_service->setSwitches({{"installerFile", s_valid.toStdString()}}));
    QList<UpdateInstallProgress> reports;
    UpdateService service(dependencies());
    // Folder parts of the record's name are dropped: the installer lands in the new folder.
    const auto ended = endOf(
        service.downloadAndInstallUpdate(release(QStringLiteral("../..\\releases/Velmora-Setup.exe")),
                                         [&reports](const UpdateInstallProgress& p) { reports.append(p); }));
    ASSERT_TRUE(ended.value) << ended.failure.toStdString();
    EXPECT_TRUE(ended.value->success);
    EXPECT_EQ(ended.value->message,
              QStringLiteral("Установщик обновления запущен. Приложение будет закрыто и перезапущено."));

    const QStringList folders = installationFolders();
    ASSERT_EQ(folders.size(), 1);
    const QDir folder(QDir(m_temp.path()).filePath(folders.front()));
    // Sorting ignores case, which puts Velmora-Setup.exe after update.log. Comparing the full list
    // also shows that no partial or helper file is left behind.
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase),
              (QStringList{"run_update.ps1", "update.log", "Velmora-Setup.exe"}));
    const QString installer = folder.filePath(QStringLiteral("Velmora-Setup.exe"));
    EXPECT_EQ(readTestFile(installer), readTestFile(s_valid));

    const QByteArray script = readTestFile(folder.filePath(QStringLiteral("run_update.ps1")));
    // The script must begin with the UTF-8 byte order mark: Windows PowerShell reads a file
    // without one in the system's ANSI code page, which would garble paths with other letters.
    EXPECT_TRUE(script.startsWith("\xEF\xBB\xBF$ErrorActionPreference = 'Stop'"));
    // The expected hash comes from the file the service served, not from the downloaded copy, so
    // it ties the script to the original bytes.
    EXPECT_TRUE(script.contains(
        QByteArray("$installerSha256 = '" + crypto::sha256(readTestFile(s_valid)).toHex().toUpper() + "'")));
    EXPECT_TRUE(script.contains(
        QByteArray("$installerPath = '" + QDir::toNativeSeparators(installer).toUtf8() + "'")));
    // The apostrophe of the path is doubled, as a single-quoted PowerShell string needs.
    EXPECT_TRUE(script.contains("$targetExe = '/opt/O''Brien/Velmora'"));
    EXPECT_TRUE(script.contains("$appPid = 4242\n"));
    EXPECT_EQ(readTestFile(folder.filePath(QStringLiteral("update.log"))),
              "[2026-03-04T05:06:07.008] Prepared Windows updater files\n");

    ASSERT_EQ(m_launcher->starts.size(), 1);
    const QStringList& start = m_launcher->starts.front();
    // The empty pair of quotes is the window title. The start command takes its first quoted
    // argument as a title, so a quoted program path in that place would not be run.
    EXPECT_EQ(start.mid(0, 5), (QStringList{"cmd.exe", "/c", "start", "\"\"", "/min"}));
    EXPECT_EQ(start.last(), QDir::toNativeSeparators(folder.filePath(QStringLiteral("run_update.ps1"))));

    // Must stop the test when it fails, since the second report from the end is read by index
    // below.
    ASSERT_GE(reports.size(), 3);
    EXPECT_EQ(reports.front().stage, UpdateInstallProgress::Stage::downloading);
    EXPECT_EQ(reports.at(reports.size() - 2).stage, UpdateInstallProgress::Stage::verifying);
    EXPECT_EQ(reports.back().stage, UpdateInstallProgress::Stage::starting);
    // Searches from the back for the last download report, the one that has to show the complete
    // file. The first report is a download one, so there is a match.
    const auto lastDownload = std::find_if(reports.rbegin(), reports.rend(), [](const auto& p) {
        return p.stage == UpdateInstallProgress::Stage::downloading;
    });
    EXPECT_EQ(lastDownload->percent(), 100);
    EXPECT_EQ(lastDownload->total, QFileInfo(s_valid).size());
}

TEST_F(UpdateInstallTest, EveryRefusalStartsNothing) {
    QByteArray bytes = readTestFile(s_valid);
    // One byte changed after signing is enough: the signature is still there, but the digest no
    // longer matches the file.
    bytes[0x200] = '\x90';
    const QString tampered = writeTestFile(s_files->filePath(QStringLiteral("tampered.exe")), bytes);
    // A separate authority whose root is not among the trust anchors, so its signature can be
    // intact and still not be accepted.
    const TestAuthority stranger(QStringLiteral("Velmora Test Root"));
    const QString untrusted = signedInstaller(
        "untrusted.exe", stranger.issue(QStringLiteral("Velmora"), QStringLiteral("Velmora")));
    // Issued by the trusted authority, so the chain holds and only the publisher's name is left to
    // refuse.
    const QString wrongPublisher = signedInstaller(
        "wrong.exe", s_authority->issue(QStringLiteral("Mallory"), QStringLiteral("Velmora")));

    // The cases with a bad name serve the valid installer, so only the name can cause the refusal.
    // "downloads/" has nothing left once its folder part is dropped, and Windows reserves NUL even
    // with an extension. Without switches the service's own answer is no Windows program.
    const struct {
        const char* name;
        Json switches;
        QString fileName;
        const char* failure;
    } cases[] = {
        {"unsigned", {{"installerFile", s_unsigned.toStdString()}}, "setup.exe", "не подписан"},
        {"tampered after signing",
         {{"installerFile", tampered.toStdString()}},
         "setup.exe",
         "изменено после подписания"},
        {"untrusted root",
         {{"installerFile", untrusted.toStdString()}},
         "setup.exe",
         "не доверенным центром"},
        {"wrong publisher", {{"installerFile", wrongPublisher.toStdString()}}, "setup.exe", "«Mallory»"},
        {"not an executable", Json::object(), "setup.exe", "не является программой Windows"},
        {"installer missing",
         {{"installerMissing", true}},
         "setup.exe",
         "Не удалось скачать обновление: 404"},
        {"reserved device name",
         {{"installerFile", s_valid.toStdString()}},
         "NUL.exe",
         "недопустимое имя файла «NUL.exe»"},
        {"no name", {{"installerFile", s_valid.toStdString()}}, "downloads/", "недопустимое имя файла"},
        {"not an .exe", {{"installerFile", s_valid.toStdString()}}, "setup.ps1", "недопустимое имя файла"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(s_service->post(QStringLiteral("/__test/reset-switches"), Json::object()).status, 200);
        ASSERT_TRUE(s_service->setSwitches(c.switches)) << c.name;
        UpdateService service(dependencies());
        const auto ended = endOf(service.downloadAndInstallUpdate(release(c.fileName)));
        EXPECT_FALSE(ended.value) << c.name;
        EXPECT_TRUE(ended.failure.contains(QString::fromUtf8(c.failure)))
            << c.name << ": " << ended.failure.toStdString();
        // The launcher is shared by all cases of this test, so a start in one of them would also
        // show in those after it.
        EXPECT_TRUE(m_launcher->starts.isEmpty()) << c.name;
    }
    // A refused installation may leave its folder behind, but the script must not be in it: it may
    // be written only after the checks have passed.
    for (const QString& folder : installationFolders()) {
        EXPECT_FALSE(QFile::exists(QDir(m_temp.path()).filePath(folder + QStringLiteral("/run_update.ps1"))));
    }
}

TEST_F(UpdateInstallTest, AFolderThatCannotBeMadeFailsTheInstallation) {
    // The tests run as root, where permissions block nothing: a file stands where the folder would go.
    auto d = dependencies();
    d.temporaryRoot = writeTestFile(m_temp.filePath(QStringLiteral("a-file")), "x");
    const auto ended = endOf(UpdateService(d).downloadAndInstallUpdate(release()));
    EXPECT_FALSE(ended.value);
    EXPECT_TRUE(ended.failure.startsWith(QStringLiteral("Не удалось создать папку для обновления: ")))
        << ended.failure.toStdString();
    EXPECT_TRUE(m_launcher->starts.isEmpty());
}

// The check runs on the pool: a failure there fails the installation instead of ending the program.
TEST_F(UpdateInstallTest, AFailingSignatureCheckFailsTheInstallation) {
    ASSERT_EQ(s_service->post(QStringLiteral("/__test/reset-switches"), Json::object()).status, 200);
    ASSERT_TRUE(s_service->setSwitches({{"installerFile", s_valid.toStdString()}}));
    auto d = dependencies();
    // The anchors are fetched by a call during the check, so throwing here makes the check itself
    // fail. The installer is valid, which leaves this as the only cause, and the text must reach
    // the caller unchanged.
    d.trustAnchors = []() -> codesign::TrustAnchors {
        throw UpdateError(QStringLiteral("Хранилище сертификатов недоступно"));
    };
    const auto ended = endOf(UpdateService(d).downloadAndInstallUpdate(release()));
    EXPECT_FALSE(ended.value);
    EXPECT_EQ(ended.failure, QStringLiteral("Хранилище сертификатов недоступно"));
    EXPECT_TRUE(m_launcher->starts.isEmpty());
}

TEST_F(UpdateInstallTest, OutsideWindowsTheHandOffFailsAndSaysWhy) {
    ASSERT_TRUE(s_service->setSwitches({{"installerFile", s_valid.toStdString()}}));
    auto d = dependencies();
    // Puts the system's real launcher in place of the recording one. The download and the
    // signature check still pass, so the failure comes from the last step.
    d.launcher = DetachedLauncher::forThisSystem();
    const auto ended = endOf(UpdateService(d).downloadAndInstallUpdate(release()));
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a real start on Windows";
#endif
    EXPECT_FALSE(ended.value);
    EXPECT_EQ(ended.failure, QStringLiteral("установщик обновления запускается только в Windows"));
}

TEST_F(UpdateInstallTest, ALargeBodyStreamsToTheFile) {
    // 48 MiB that no two blocks repeat, so a piece written twice or out of order shows.
    QByteArray large(48 << 20, '\0');
    // Writes offset times an odd constant, modulo 2^32, into each four-byte word. An odd factor
    // maps different offsets to different words: offset 0 gives 0 and offset 4 gives 2027808452.
    // The size is a multiple of four, so the last write ends exactly at the end of the buffer.
    for (qsizetype i = 0; i < large.size(); i += 4) {
        qToLittleEndian<quint32>(static_cast<quint32>(i * 2654435761U), large.data() + i);
    }
    const QString source = writeTestFile(s_files->filePath(QStringLiteral("large.exe")), large);
    ASSERT_TRUE(s_service->setSwitches({{"installerFile", source.toStdString()}}));
    QString target;
    qint64 mostAheadOfDisk = 0;
    int partialReports = 0;
    UpdateService service(dependencies());
    const auto ended = endOf(service.downloadAndInstallUpdate(
        release(QStringLiteral("large.exe")), [&](const UpdateInstallProgress& p) {
            // Before the first byte has arrived there is nothing to compare with the disk.
            if (p.stage != UpdateInstallProgress::Stage::downloading || p.received == 0) {
                return;
            }
            // The folder's name is chosen during the installation, so it is looked up on disk at
            // the first report with data and then kept.
            if (target.isEmpty()) {
                target = QDir(m_temp.path())
                             .filePath(installationFolders().value(0) + QStringLiteral("/large.exe"));
            }
            if (p.received < p.total) {
                ++partialReports;
                // A new QFileInfo each time reads the current size; a kept one could return a
                // cached value. With 5 MiB received and 4 MiB in the file, the lead is 1 MiB.
                mostAheadOfDisk = std::max(mostAheadOfDisk, p.received - QFileInfo(target).size());
            }
        }));
    // The bytes are no installer: refused after the download, and nothing started.
    EXPECT_FALSE(ended.value);
    EXPECT_TRUE(ended.failure.contains(QStringLiteral("не является программой Windows")))
        << ended.failure.toStdString();
    EXPECT_TRUE(m_launcher->starts.isEmpty());
    // Guards the next check: without partial reports the measured lead would stay 0 and pass
    // without having measured anything.
    EXPECT_GT(partialReports, 3);
    // What arrived was on its way to the disk: never more than a piece or two held back.
    EXPECT_LT(mostAheadOfDisk, 2 << 20);
    // The refused file is still in its folder, which allows comparing the whole content and not
    // just the size.
    EXPECT_EQ(crypto::sha256(readTestFile(target)), crypto::sha256(large));
}

TEST_F(UpdateInstallTest, OnlyTheHeadOfTheDownloadIsLimited) {
    const char* path = "/downloads/Velmora-Setup-2.1.0.exe";
    auto d = dependencies();
    // Wide enough that a loaded machine still starts the slow body's answer within it.
    d.downloadHeadLimit = 2000ms;

    // The head is held back for 4000 ms, twice the limit. The path confines the delay to the
    // download.
    ASSERT_TRUE(s_service->setSwitches(
        {{"installerFile", s_valid.toStdString()}, {"slowHead", {{"ms", 4000}, {"path", path}}}}));
    auto ended = endOf(UpdateService(d).downloadAndInstallUpdate(release()));
    EXPECT_EQ(ended.failure, QStringLiteral("Сервер не ответил за 2 с"));

    // Clears slowHead, which would otherwise make the second download fail in the same way.
    ASSERT_EQ(s_service->post(QStringLiteral("/__test/reset-switches"), Json::object()).status, 200);
    // The body is delayed by 3000 ms, longer than the 2000 ms limit, yet the installation
    // succeeds: once the head has arrived, the limit no longer applies.
    ASSERT_TRUE(s_service->setSwitches(
        {{"installerFile", s_valid.toStdString()}, {"slowBody", {{"ms", 3000}, {"path", path}}}}));
    ended = endOf(UpdateService(d).downloadAndInstallUpdate(release()));
    EXPECT_TRUE(ended.value) << ended.failure.toStdString();
}

} // namespace
