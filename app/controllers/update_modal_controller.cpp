/*
 * Runs the update check and the installation and keeps the state the dialog reads. initialize()
 * may go on to checkForUpdates(), whose result installUpdate() later needs. Both operations raise
 * their busy flag and clear the old error before they wait, and lower the flag on success and
 * failure alike. As the controller can be destroyed during a wait, members are touched afterwards
 * only while the life token holds.
 */
#include "controllers/update_modal_controller.h"

#include "platform/errors/user_text_error.h"
#include "services/storage/storage_service.h"
#include "utils/file_logger.h"

#include <QMetaObject>
#include <QPointer>

namespace velmora {

UpdateModalController::UpdateModalController(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(deps) {}

void UpdateModalController::notify() {
    m_notify.request();
}

QCoro::Task<> UpdateModalController::initialize(bool checkOnOpen,
                                                std::optional<UpdateCheckResult> initialResult) {
    const auto alive = m_life.token();
    StorageService* const storage = m_deps.storage;
    m_result = std::move(initialResult);
    if (storage) {
        const bool stored = co_await storage->getAutoCheckUpdates();
        // The setting is read into a local first, because the member may no longer exist when the
        // read completes.
        if (!alive) {
            co_return;
        }
        m_autoCheckEnabled = stored;
    }
    notify();
    if (checkOnOpen) {
        co_await checkForUpdates();
    }
}

QCoro::Task<bool> UpdateModalController::checkForUpdates() {
    if (m_isLoading || m_isInstalling) {
        co_return false;
    }
    const auto alive = m_life.token();
    // Copied to locals: the logger is still needed in the catch block, where the controller may
    // already be gone.
    UpdateService* const updates = m_deps.updates;
    FileLogger* const logger = m_deps.logger;
    m_isLoading = true;
    m_errorMessage.reset();
    notify();
    std::optional<UpdateCheckResult> found;
    QString failure;
    try {
        if (!updates) {
            // Thrown inside the try block, so that a missing service takes the same path as a
            // failed check: logged, shown and answered with false.
            throw UpdateError(QStringLiteral("no update service"));
        }
        found = co_await updates->checkForUpdates();
    } catch (...) {
        failure = userTextLogged(logger, QStringLiteral("Не удалось проверить обновления"),
                                 std::current_exception());
    }
    if (!alive) {
        // Nobody is left to show the outcome, but the caller still learns whether the check
        // succeeded.
        co_return found.has_value();
    }
    if (found) {
        m_result = std::move(found);
    } else {
        m_errorMessage = QStringLiteral("Не удалось проверить обновления: ") + failure;
    }
    m_isLoading = false;
    notify();
    co_return !m_errorMessage;
}

QCoro::Task<UpdateInstallResult> UpdateModalController::installUpdate() {
    if (!m_result) {
        throw UpdateError(QString::fromUtf8(kNothingToInstall));
    }
    const auto alive = m_life.token();
    UpdateService* const updates = m_deps.updates;
    FileLogger* const logger = m_deps.logger;
    // A copy, because m_result may be replaced or destroyed while the download runs.
    const AppUpdateInfo release = m_result->info;
    m_isInstalling = true;
    m_errorMessage.reset();
    m_installProgress.reset();
    notify();
    // The service may report progress after the controller is destroyed; QPointer then reads as
    // null and the report is dropped.
    QPointer<UpdateModalController> self(this);
    auto progress = [self](const UpdateInstallProgress& step) {
        if (self) {
            self->m_installProgress = step;
            self->notify();
        }
    };
    try {
        if (!updates) {
            throw UpdateError(QStringLiteral("no update service"));
        }
        UpdateInstallResult result = co_await updates->downloadAndInstallUpdate(release, progress);
        if (alive) {
            m_isInstalling = false;
            m_installProgress.reset();
            notify();
        }
        co_return result;
    } catch (...) {
        if (alive) {
            m_errorMessage = QStringLiteral("Не удалось установить обновление: ") +
                             userTextLogged(logger, QStringLiteral("Не удалось установить обновление"),
                                            std::current_exception());
            m_isInstalling = false;
            m_installProgress.reset();
            notify();
        }
        throw;
    }
}

QCoro::Task<> UpdateModalController::toggleAutoCheck(bool enabled) {
    m_autoCheckEnabled = enabled;
    notify();
    // No life token is needed, as no member is touched after this wait.
    if (StorageService* const storage = m_deps.storage) {
        co_await storage->saveAutoCheckUpdates(enabled);
    }
}

} // namespace velmora
