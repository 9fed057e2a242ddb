/*
 * Turns the facts of one installation into the texts that carry it on after this program ends.
 * handoffScript fills the script template with quoted paths, the process id and the digest;
 * preparedLogLine gives the line that stands in the log before the script appends its own.
 * windowsPowerShellPath picks the interpreter, and handoffCommand puts it and the script's path
 * into a command line. Nothing here touches a file or starts a process: the caller writes the
 * texts, then runs the command.
 */
#include "services/update/update_handoff.h"

namespace velmora::updates {

namespace {

// %1 installer, %2 program, %3 log (each already quoted), %4 process id, %5 installer SHA-256.
constexpr char16_t kScript[] = uR"ps1($ErrorActionPreference = 'Stop'

$installerPath = '%1'
$targetExe = '%2'
$logPath = '%3'
$appPid = %4
$installerSha256 = '%5'

function Write-UpdateLog([string]$message) {
    $stamp = (Get-Date).ToString('yyyy-MM-ddTHH:mm:ss.fff')
    Add-Content -LiteralPath $logPath -Value ('[' + $stamp + '] ' + $message) -Encoding UTF8
}

Write-UpdateLog 'Windows updater script started'
Write-UpdateLog ('Installer path: ' + $installerPath)
Write-UpdateLog ('Target exe: ' + $targetExe)
Write-UpdateLog ('Waiting for PID ' + $appPid + ' to exit')

$installerStarted = $false
try {
    while (Get-Process -Id $appPid -ErrorAction SilentlyContinue) {
        Start-Sleep -Milliseconds 500
    }
    Write-UpdateLog 'Main app exited, starting installer'
    # The folder belongs to the user: the file may have been swapped since its signature was checked.
    $actualSha256 = (Get-FileHash -LiteralPath $installerPath -Algorithm SHA256).Hash
    if ($actualSha256 -ne $installerSha256) {
        throw ('Installer changed after its signature check, SHA-256 ' + $actualSha256)
    }
    $installer = Start-Process -FilePath $installerPath -ArgumentList '/SP- /VERYSILENT /SUPPRESSMSGBOXES /NORESTART' -Verb RunAs -Wait -PassThru
    $installerStarted = $true
    Write-UpdateLog ('Installer finished with exit code: ' + $installer.ExitCode)
    if (Test-Path -LiteralPath $targetExe) {
        Write-UpdateLog 'Restarting app'
        Start-Process -FilePath $targetExe
    } else {
        Write-UpdateLog 'Target exe not found after install'
    }
} catch {
    Write-UpdateLog ('Updater failed: ' + $_.Exception.Message)
    Write-UpdateLog ('Stack: ' + $_.ScriptStackTrace)
    # Nothing was installed (the elevation refused, the file swapped): the program was closed for
    # nothing, so it comes back.
    if (-not $installerStarted -and (Test-Path -LiteralPath $targetExe)) {
        Write-UpdateLog 'Restarting app'
        Start-Process -FilePath $targetExe
    }
    throw
}
)ps1";

} // namespace

// Copies the text character by character and adds a second copy after a quote, so it's becomes
// it''s. The surrounding quotes are not added here; the template has them.
QString powerShellQuoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        out += c;
        // PowerShell ends a single-quoted string at any of these; a doubled one stands for itself.
        if (c == u'\'' || c == u'\u2018' || c == u'\u2019' || c == u'\u201A' || c == u'\u201B') {
            out += c;
        }
    }
    return out;
}

// The five values go into one arg() call, which fills the places in a single pass: a path that
// itself holds "%2" is left as it is. Chained calls would replace it. The digest is written as
// upper-case hex, the form Get-FileHash prints.
QString handoffScript(const HandoffFacts& facts) {
    return QString::fromUtf16(kScript).arg(powerShellQuoted(facts.installerPath),
                                           powerShellQuoted(facts.programPath),
                                           powerShellQuoted(facts.logPath), QString::number(facts.processId),
                                           QString::fromLatin1(facts.installerSha256.toHex().toUpper()));
}

// Local time with milliseconds matches the stamp the script writes. The line break at the end
// keeps the script's first appended line separate.
QString preparedLogLine(const QDateTime& localTime) {
    return QLatin1Char('[') + localTime.toString(Qt::ISODateWithMs) +
           QStringLiteral("] Prepared Windows updater files\n");
}

QString windowsPowerShellPath(const QString& systemRoot) {
    // Without this case an empty root would give a path starting at "\System32", on whatever drive
    // is current.
    if (systemRoot.isEmpty()) {
        return QStringLiteral("powershell.exe");
    }
    return systemRoot + QStringLiteral("\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
}

// "start" takes a first quoted argument as the window's title, so the empty pair of quotes fills
// that place and a quoted interpreter path is not mistaken for it. "-File" and the script come
// last because PowerShell hands whatever follows them to the script.
LaunchCommand handoffCommand(const QString& powerShellPath, const QString& scriptPath) {
    return {QStringLiteral("cmd.exe"),
            {QStringLiteral("/c"), QStringLiteral("start"), QStringLiteral("\"\""), QStringLiteral("/min"),
             powerShellPath, QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
             QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-File"),
             scriptPath}};
}

} // namespace velmora::updates
