// The hand-off script and the command that starts it, against files checked by eye.

#include "platform/crypto/crypto.h"
#include "platform/system/detached_launcher.h"
#include "services/update/update_handoff.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::updates;

namespace {

// Checks the texts that hand an update over to PowerShell, using constant inputs and no running
// service. The script and the launch command are compared with golden files through
// expectGolden(), which finds them with fixturePath(); the small quoting and formatting helpers
// are compared with literals. The last test covers the launcher's refusal on other systems.
// VELMORA_FIXTURES_DIR must be a string literal, since it is joined to the path at compile time.
QString fixturePath(const char* name) {
    return QStringLiteral(VELMORA_FIXTURES_DIR "/update/") + QString::fromLatin1(name);
}

// With VELMORA_WRITE_GOLDEN set the file is written instead, for a look before it is committed.
void expectGolden(const char* name, const QString& text) {
    QFile file(fixturePath(name));
    // In this mode nothing is compared, so a passing run says nothing about the text.
    if (qEnvironmentVariableIsSet("VELMORA_WRITE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    // The file is opened without text mode, so line ends count: a checkout that turns LF into CRLF
    // changes the comparison.
    EXPECT_EQ(text, QString::fromUtf8(file.readAll())) << name;
}

// The apostrophe is deliberate input for the quoting. Both golden files contain this folder, so
// changing it means writing both anew.
const QString kFolder = QStringLiteral("C:\\Users\\O'Brien\\AppData\\Local\\Temp\\velmora_update_a1B2c3");

TEST(UpdateHandoff, ScriptHoldsTheExactPaths) {
    // The fields are filled by position and the three paths share one type: two of them swapped
    // would still compile and show only in the golden file.
    const HandoffFacts facts{
        kFolder + QStringLiteral("\\Velmora-Setup-2.1.0.exe"),
        QStringLiteral("C:\\Users\\O'Brien\\AppData\\Local\\Programs\\Velmora\\Velmora.exe"), 4242,
        kFolder + QStringLiteral("\\update.log"), crypto::sha256("installer")};
    expectGolden("run_update.ps1", handoffScript(facts));
}

TEST(UpdateHandoff, CommandThatStartsTheScript) {
    const LaunchCommand command = handoffCommand(windowsPowerShellPath(QStringLiteral("C:\\Windows")),
                                                 kFolder + QStringLiteral("\\run_update.ps1"));
    // The argument list and the joined command line are both recorded, which tells a changed
    // argument from changed quoting.
    expectGolden("handoff_command.txt", QStringLiteral("program: ") + command.program +
                                            QStringLiteral("\narguments:\n") + command.arguments.join(u'\n') +
                                            QStringLiteral("\ncommand line: ") +
                                            windowsCommandLine(command.arguments) + u'\n');
}

TEST(UpdateHandoff, Texts) {
    // Only quote characters are doubled. The double quote, dollar sign and backtick stay as they
    // are, because PowerShell takes them literally inside single quotes.
    const std::pair<QString, QString> quoted[] = {
        {QStringLiteral("C:\\plain"), QStringLiteral("C:\\plain")},
        {QStringLiteral("O'Brien"), QStringLiteral("O''Brien")},
        {QStringLiteral("''"), QStringLiteral("''''")},
        // PowerShell ends a single-quoted string at the typographic quotes too.
        {QStringLiteral("D\u2019Artagnan \u2018x\u201A\u201B"),
         QStringLiteral("D\u2019\u2019Artagnan \u2018\u2018x\u201A\u201A\u201B\u201B")},
        {QStringLiteral("\"$env:x`"), QStringLiteral("\"$env:x`")},
    };
    for (const auto& [in, out] : quoted) {
        EXPECT_EQ(powerShellQuoted(in), out) << in.toStdString();
    }
    // Without a Windows folder the bare program name is returned, which leaves finding it to the
    // system.
    EXPECT_EQ(windowsPowerShellPath(QString()), QStringLiteral("powershell.exe"));
    EXPECT_EQ(windowsPowerShellPath(QStringLiteral("D:\\Win")),
              QStringLiteral("D:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"));
    // Milliseconds are padded to three digits: 89 becomes .089.
    EXPECT_EQ(preparedLogLine(QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 89))),
              QStringLiteral("[2025-03-04T05:06:07.089] Prepared Windows updater files\n"));
    // An empty argument becomes a pair of quotes, and a ready-made pair passes unchanged. A caret
    // brings quotes even without a space, since cmd would otherwise take it as its escape
    // character.
    EXPECT_EQ(windowsCommandLine({QStringLiteral("/c"), QStringLiteral("\"\""), QString(),
                                  QStringLiteral("C:\\Program Files\\a&b.exe"), QStringLiteral("x^y"),
                                  QStringLiteral("-File")}),
              QStringLiteral("/c \"\" \"\" \"C:\\Program Files\\a&b.exe\" \"x^y\" -File"));
}

TEST(UpdateHandoff, OutsideWindowsNothingIsStarted) {
#ifndef Q_OS_WIN
    // Left out on Windows, where the start could succeed; the test body is then empty.
    const auto launcher = DetachedLauncher::forThisSystem();
    try {
        launcher->start(QStringLiteral("cmd.exe"), {QStringLiteral("/c")});
        ADD_FAILURE() << "started";
    } catch (const LaunchError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("установщик обновления запускается только в Windows"));
    }
#endif
}

} // namespace
