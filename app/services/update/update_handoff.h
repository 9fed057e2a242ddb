#pragma once
// The Windows hand-off of an installation as text: the PowerShell script that waits for this
// program to end, checks the installer is still the file that was verified, runs it elevated and
// silently and starts the program again, and the command that starts that script.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace velmora::updates {

struct HandoffFacts {
    QString installerPath;
    QString programPath;
    qint64 processId = 0;
    QString logPath;
    QByteArray installerSha256; // the digest of the verified installer
};

// The text inside a single-quoted PowerShell string: every quote PowerShell reads as a single
// quote (the typographic ones too) is doubled.
QString powerShellQuoted(const QString& text);

QString handoffScript(const HandoffFacts& facts);

// The first line of the script's log, written before the script runs.
QString preparedLogLine(const QDateTime& localTime);

// Windows PowerShell under the system folder, else whatever "powershell.exe" the path finds.
QString windowsPowerShellPath(const QString& systemRoot);

struct LaunchCommand {
    QString program;
    QStringList arguments;
};

// A minimised PowerShell window that runs the script without a profile, prompts or the
// execution-policy check, started through cmd.exe.
LaunchCommand handoffCommand(const QString& powerShellPath, const QString& scriptPath);

} // namespace velmora::updates
