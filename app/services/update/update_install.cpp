/*
 * Carries one installation from the release record to a running hand-off script. installUpdate
 * makes a new folder, streams the installer into it through InstallerSink, has its signature
 * checked on a pool thread, then writes the script and log beside it and launches the script. The
 * installer's path runs through all these steps, and the digest from the signature check goes into
 * the script, which compares the file with it again before running it. Transport and launch errors
 * are turned into UpdateError on the way.
 */
#include "services/update/update_install.h"

#include "platform/async/background.h"
#include "services/http/http_client.h"
#include "services/update/update_handoff.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace velmora {

namespace {

using Stage = UpdateInstallProgress::Stage;

// An empty callback is allowed. The defaults suit the stages without a byte count: a total of -1
// makes percent() give nothing.
void report(const UpdateService::ProgressCallback& progress, Stage stage, qint64 received = 0,
            qint64 total = -1) {
    if (progress) {
        progress(UpdateInstallProgress{stage, received, total});
    }
}

QString cannotWrite(const QString& what) {
    return QStringLiteral("Не удалось записать файл обновления: ") + what;
}

// Writes a 200 answer's body to the file as it arrives; any other answer is declined unread.
class InstallerSink final : public HttpSink {
public:
    InstallerSink(const QString& path, UpdateService::ProgressCallback progress)
        : m_file(path), m_progress(std::move(progress)) {}

    // The file is opened here and not in the constructor, so an answer other than 200 leaves no
    // file behind.
    bool begin(const HttpHead& head) override {
        if (head.status != 200) {
            return false;
        }
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(QFileInfo(m_file).absolutePath()) ||
            !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            fail();
        }
        return true;
    }
    void write(QByteArrayView piece) override {
        // A short count is a failure as much as -1 is: the installer on disk would lack bytes.
        if (m_file.write(piece.data(), piece.size()) != piece.size()) {
            fail();
        }
    }
    void progress(qint64 received, std::optional<qint64> total) override {
        report(m_progress, Stage::downloading, received, total.value_or(-1));
    }
    // To be called once the download has ended and before the file is read elsewhere. QFile
    // buffers what it writes, so a full disk may show only at this flush.
    void finish() {
        if (!m_file.flush()) {
            fail();
        }
        m_file.close();
    }

private:
    // Throws out of the sink's callbacks, with the file's name and the system's reason in the
    // text.
    [[noreturn]] void fail() {
        throw UpdateError(cannotWrite(m_file.fileName() + QStringLiteral(": ") + m_file.errorString()));
    }

    QFile m_file;
    UpdateService::ProgressCallback m_progress;
};

// A GET of the address with the head limited; a 200 body streams into the file.
QCoro::Task<> downloadFile(const UpdateService::Dependencies& dependencies, QString url, QString path,
                           UpdateService::ProgressCallback progress) {
    // The address, path and callback are this coroutine's own copies, but dependencies is a
    // reference: the caller has to keep it alive until the task ends, as installUpdate does by
    // awaiting it.
    InstallerSink sink(path, std::move(progress));
    HttpCall call;
    call.url = QUrl(url);
    // Only the wait for the head is limited, as a large body may rightly take much longer.
    call.headTimeout = dependencies.downloadHeadLimit;
    HttpHead head;
    try {
        head = co_await dependencies.http->download(call, sink);
    } catch (const HttpTransportError& e) {
        throw UpdateError(e.text());
    }
    // Has to come before finish(): for another status begin() declined the body and the file was
    // never opened.
    if (head.status != 200) {
        throw UpdateHttpError(QStringLiteral("Не удалось скачать обновление: %1").arg(head.status),
                              head.status, url);
    }
    sink.finish();
}

// The path, the anchors function and the pin are captured by value, so the pool's task does not
// depend on the caller's variables. anchors() is called inside the task, which keeps the reading
// of the roots on the worker too.
QFuture<codesign::SignatureVerdict>
verifyOffThread(QString path, std::function<codesign::TrustAnchors()> anchors, codesign::PublisherPin pin) {
    // Reading the system's roots and hashing an installer of a hundred megabytes take a while: not
    // on the UI thread.
    return async::runOn<codesign::SignatureVerdict>(
        *QThreadPool::globalInstance(), [path, anchors = std::move(anchors), pin = std::move(pin)] {
            // The pool's thread gives its state back however the check ends.
            const auto release = qScopeGuard([] { codesign::releaseThreadState(); });
            return codesign::verifyAuthenticode(path, anchors(), pin);
        });
}

// Opening, writing the full length and flushing must all succeed, so a half-written script is
// reported and not launched. The bytes go out unchanged, without line-end translation.
void writeText(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        throw UpdateError(cannotWrite(path + QStringLiteral(": ") + file.errorString()));
    }
}

// Writes the script and its log beside the installer and starts the script, detached.
void startWindowsInstaller(const UpdateService::Dependencies& dependencies, const QString& installerPath,
                           const QByteArray& installerSha256) {
    const QDir folder = QFileInfo(installerPath).absoluteDir();
    const QString scriptPath = QDir::toNativeSeparators(folder.filePath(QStringLiteral("run_update.ps1")));
    const QString logPath = QDir::toNativeSeparators(folder.filePath(QStringLiteral("update.log")));
    const updates::HandoffFacts facts{QDir::toNativeSeparators(installerPath),
                                      QDir::toNativeSeparators(dependencies.programPath),
                                      dependencies.processId, logPath, installerSha256};
    // Windows PowerShell reads a script without a byte-order mark in the ANSI code page, which
    // would garble a path with Cyrillic letters.
    writeText(scriptPath, QByteArray("\xEF\xBB\xBF") + updates::handoffScript(facts).toUtf8());
    // Must be written before the launch: this truncates the log, and the script appends to it, so
    // a later write could wipe the script's own lines.
    writeText(logPath, updates::preparedLogLine(dependencies.clock->wallTime()).toUtf8());
    const updates::LaunchCommand command =
        updates::handoffCommand(updates::windowsPowerShellPath(dependencies.systemRoot), scriptPath);
    try {
        dependencies.launcher->start(command.program, command.arguments);
    } catch (const LaunchError& e) {
        throw UpdateError(e.text());
    }
}

} // namespace

// The parameters are copies held in the coroutine's frame, so the references passed on to the
// helpers stay valid across each co_await. The order is fixed: the file must be complete before it
// is verified, and the script needs the digest the verification gives.
QCoro::Task<UpdateInstallResult> installUpdate(UpdateService::Dependencies dependencies,
                                               AppUpdateInfo release,
                                               UpdateService::ProgressCallback progress) {
    // QTemporaryDir replaces the X's with random characters, so each installation gets a folder of
    // its own.
    QTemporaryDir folder(QDir(dependencies.temporaryRoot).filePath(QStringLiteral("velmora_update_XXXXXX")));
    if (!folder.isValid()) {
        throw UpdateError(QStringLiteral("Не удалось создать папку для обновления: ") + folder.errorString());
    }
    // The script, its log and the installer are needed after this coroutine has ended. With
    // automatic removal the folder would go as soon as this object is destroyed, while the script
    // is still waiting.
    folder.setAutoRemove(false);
    // The record's name is reduced to one plain component, so "win/setup.exe" is stored as
    // "setup.exe" directly in the new folder.
    const std::optional<QString> name = updates::installerFileName(release.fileName);
    if (!name) {
        throw UpdateError(cannotWrite(QStringLiteral("недопустимое имя файла «%1»").arg(release.fileName)));
    }
    const QString installerPath = QDir(folder.path()).filePath(*name);
    report(progress, Stage::downloading);
    co_await downloadFile(dependencies, release.downloadUrl, installerPath, progress);

    report(progress, Stage::verifying);
    const codesign::SignatureVerdict verdict =
        co_await verifyOffThread(installerPath, dependencies.trustAnchors, dependencies.publisher);
    // A refusal stops here, before a script exists; the downloaded file stays in the folder.
    if (!verdict.accepted) {
        throw UpdateError(QStringLiteral("Подпись установщика не принята: ") + verdict.reason);
    }
    report(progress, Stage::starting);
    startWindowsInstaller(dependencies, installerPath, verdict.fileSha256);
    // Success means that the script was launched, not that anything is installed: it waits until
    // this process has ended.
    co_return UpdateInstallResult{true, QString::fromUtf8(UpdateService::kStartedMessage)};
}

} // namespace velmora
