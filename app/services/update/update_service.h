#pragma once
// Keeps the program current: asks the update service for the latest Windows release of the stable
// channel, compares it with this program, and, for an installation, downloads the installer into
// a new temporary folder, checks its signature and publisher, and hands it to a PowerShell script
// that waits for the program to end, installs elevated and silently, and starts it again.

#include "models/update_check_result.h"
#include "platform/codesign/authenticode.h"
#include "platform/system/detached_launcher.h"
#include "platform/time/clock.h"
#include "services/http/http_client.h"
#include "services/update/update_rules.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class AppConfig;

// Where an installation stands, for a view that shows it.
struct UpdateInstallProgress {
    enum class Stage { downloading, verifying, starting };
    Stage stage = Stage::downloading;
    qint64 received = 0;
    qint64 total = -1; // -1 while the size is unknown

    // The share of the download received, 0 to 100, while its size is known.
    std::optional<int> percent() const;
};

class UpdateService {
public:
    struct Dependencies {
        const HttpClient* http = nullptr;
        QString baseUrl;
        QString runningVersion;
        QString runningBuildNumber;
        std::chrono::milliseconds checkLimit{12000};        // the whole answer of the check
        std::chrono::milliseconds downloadHeadLimit{12000}; // the head of the download only
        QString temporaryRoot;                              // where the installation folders go
        // Read on a worker thread for each check of an installer.
        std::function<codesign::TrustAnchors()> trustAnchors;
        codesign::PublisherPin publisher;
        std::shared_ptr<DetachedLauncher> launcher;
        QString programPath;
        qint64 processId = 0;
        QString systemRoot;
        // The installation log's time stamp; read on a worker thread.
        const Clock* clock = &Clock::system();

        // This program's: the configuration's address, the system's roots, our own publisher,
        // the system's launcher.
        static Dependencies forThisProgram(const AppConfig& config, const HttpClient& http);
    };

    using ProgressCallback = std::function<void(const UpdateInstallProgress&)>;

    explicit UpdateService(Dependencies dependencies);
    virtual ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // Fails with UpdateError; never retries. The task does not need the service to stay alive.
    virtual QCoro::Task<UpdateCheckResult> checkForUpdates();

    // Gives a successful result once the hand-off has started, or fails with UpdateError; nothing
    // has been started then, and the folder with what was written stays behind. Progress is
    // reported on the UI thread. The task does not need the service to stay alive.
    virtual QCoro::Task<UpdateInstallResult> downloadAndInstallUpdate(AppUpdateInfo release,
                                                                      ProgressCallback progress = {});

    // The release query's address.
    QUrl releaseQueryUrl() const;

    // The largest release record read; a record is a few hundred bytes of JSON.
    static constexpr qsizetype kRecordCap = 1024 * 1024;

    static constexpr const char* kStartedMessage =
        "Установщик обновления запущен. Приложение будет закрыто и перезапущено.";

private:
    Dependencies m_dependencies;
};

} // namespace velmora
