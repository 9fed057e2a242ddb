#pragma once
// The state of the update dialog: the latest check's result, whether a check or an installation
// runs, the automatic-check setting, the last failure's text and how far a download has come.
//
// Every change ends in changed(); a burst within one event-loop turn arrives as one changed().
// A check or an installation still running when the controller is destroyed completes without
// touching it.

#include "models/update_check_result.h"
#include "platform/async/async.h"
#include "platform/async/turn_coalescer.h"
#include "services/update/update_service.h"

#include <QObject>

#include <optional>

namespace velmora {

class FileLogger;
class StorageService;

class UpdateModalController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        UpdateService* updates = nullptr;
        // Keeps the automatic-check setting.
        StorageService* storage = nullptr;
        // Where a failed check or installation is written beside the text the dialog shows.
        FileLogger* logger = nullptr;
    };

    static constexpr const char* kNothingToInstall = "Нет доступного обновления для установки";

    explicit UpdateModalController(Dependencies deps, QObject* parent = nullptr);

    // Takes the given result, reads the automatic-check setting and, when asked, checks at once.
    QCoro::Task<> initialize(bool checkOnOpen, std::optional<UpdateCheckResult> initialResult);
    // True when a check ran and succeeded; false while busy or when it failed (its text is then
    // in errorMessage and the earlier result stays).
    QCoro::Task<bool> checkForUpdates();
    // Downloads, checks and hands off the offered release. Fails with the failure of the
    // installation (its text is then in errorMessage), or when nothing is offered.
    QCoro::Task<UpdateInstallResult> installUpdate();
    // Shows the new value at once and stores it; a failed store keeps the value shown.
    QCoro::Task<> toggleAutoCheck(bool enabled);

    const std::optional<UpdateCheckResult>& result() const { return m_result; }
    bool isLoading() const { return m_isLoading; }
    bool isInstalling() const { return m_isInstalling; }
    bool autoCheckEnabled() const { return m_autoCheckEnabled; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // Where the running installation stands; none before its first report and when none runs.
    const std::optional<UpdateInstallProgress>& installProgress() const { return m_installProgress; }
    // A release is offered: the result exists and says it is newer.
    bool isUpdateOffered() const { return m_result && m_result->updateAvailable; }

signals:
    void changed();

private:
    void notify();

    Dependencies m_deps;
    std::optional<UpdateCheckResult> m_result;
    bool m_isLoading = false;
    bool m_isInstalling = false;
    bool m_autoCheckEnabled = true;
    std::optional<QString> m_errorMessage;
    std::optional<UpdateInstallProgress> m_installProgress;
    async::TurnCoalescer m_notify{this, [this] { emit changed(); }};
    async::LifeGuard m_life;
};

} // namespace velmora
