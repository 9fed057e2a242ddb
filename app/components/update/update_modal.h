#pragma once
// The update dialog: the running version and the latest release, a check, the installation of an
// offered release, and the automatic-check switch. Its state lives in an UpdateModalController
// that the dialog makes and destroys with itself; every change of it redraws the dialog.
//
// Open it with openUpdateDialog: at most one is open at a time (the guard key "updateModal"), and
// a click outside does not close it. After a successful installation the dialog closes, the
// success toast shows for a moment, and the program quits the orderly way (as the tray's "Выйти"),
// so the hand-off script can install the release and start the program again.

#include "controllers/update_modal_controller.h"
#include "platform/time/ui_timers.h"
#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class QPushButton;

namespace velmora {

class AppLabel;
class AppSwitch;
class ButtonProgress;

struct UpdateDialogDependencies {
    UpdateService* updates = nullptr;
    StorageService* storage = nullptr;
    FileLogger* logger = nullptr;
    // This program's version with its build number (AppConfig::fullVersion()).
    QString fullVersion;
    // Ends the program the orderly way; runs after a successful installation.
    std::function<QCoro::Task<>()> quitProgram;
    // The pause before quitting runs on them.
    UiTimers* timers = &UiTimers::system();
};

class UpdateModal : public AppDialog {
    Q_OBJECT
public:
    static constexpr const char* kGuardKey = "updateModal";
    // Between closing the dialog after a hand-off and quitting, so the toast can be read.
    static constexpr std::chrono::milliseconds kQuitDelay{1200};

    UpdateModal(UpdateModalController::Dependencies deps, const QString& fullVersion,
                ModalController<bool> modal, QWidget* parent = nullptr);

    // Reads the setting and, when asked, checks at once; the dialog does not wait for it.
    void start(bool checkOnOpen, std::optional<UpdateCheckResult> initialResult);

    UpdateModalController* controller() const { return m_controller; }
    // What the buttons do.
    void check();
    void install();

    QPushButton* checkButton() const { return m_check; }
    QPushButton* installButton() const { return m_install; }
    AppSwitch* autoCheckSwitch() const { return m_switch; }

private:
    struct Parts;
    static Parts makeParts(const QString& fullVersion);
    UpdateModal(UpdateModalController::Dependencies deps, const QString& fullVersion,
                ModalController<bool> modal, QWidget* parent, Parts parts);
    static QCoro::Task<> runInstall(QPointer<UpdateModal> self);
    void render();
    void setRow(QWidget* row, AppLabel* value, const std::optional<QString>& text);

    UpdateModalController* m_controller;
    ModalController<bool> m_modal;
    QWidget* m_statusRow;
    AppLabel* m_status;
    QWidget* m_newVersionRow;
    AppLabel* m_newVersion;
    QWidget* m_fileRow;
    AppLabel* m_file;
    QWidget* m_publishedRow;
    AppLabel* m_published;
    QWidget* m_notesSection;
    AppLabel* m_notes;
    AppSwitch* m_switch;
    AppLabel* m_switchSubtitle;
    QWidget* m_errorPanel;
    AppLabel* m_error;
    QPushButton* m_check;
    QPushButton* m_install;
    ButtonProgress* m_checkBusy;
    ButtonProgress* m_installBusy;
};

// Opens the dialog over the context's window. With a result (found by the automatic check) it
// shows that result and checks nothing; without one it checks at once. Completes with true after
// a successful installation (and then quits the program), with nothing when the dialog was
// closed, and at once with nothing when an update dialog is already open.
QCoro::Task<std::optional<bool>> openUpdateDialog(QWidget* context, UpdateDialogDependencies deps,
                                                  std::optional<UpdateCheckResult> initialResult);

} // namespace velmora
