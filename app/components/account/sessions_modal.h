#pragma once
// The sessions dialog: the devices the user is signed in on, this one marked, ending any other
// session, and the logout on all devices. It loads the list when it opens and again after each
// ended session; nothing else refreshes it.

#include "controllers/sessions_modal_controller.h"
#include "platform/time/clock.h"
#include "widgets/app_dialog.h"
#include "widgets/app_keyed_rows.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>

class QPushButton;
class QStackedWidget;

namespace velmora {

class FileLogger;
class SessionRow;

struct SessionsModalInputs {
    ApiService* api = nullptr;
    // The main screen's logout on all devices; runs after the dialog has closed.
    std::function<void()> logoutAll;
    // The time the last activity is counted from.
    const Clock* clock = &Clock::system();
    // Where a failed load or end of a session is noted; the toasts do not say why.
    FileLogger* logger = nullptr;
};

class SessionsModal : public AppDialog {
    Q_OBJECT
public:
    static constexpr const char* kGuardKey = "sessionsModal";
    static constexpr int maxHeight = 500;
    static constexpr qreal compactHeightShare = 0.82;

    SessionsModal(SessionsModalInputs inputs, ModalController<bool> modal, QWidget* parent = nullptr);

    SessionsModalController* controller() const { return m_controller; }
    // The terminate flow of a row: asks, ends the session, reports.
    void terminate(const QString& sessionId);

    QList<SessionRow*> rows() const;
    QPushButton* closeFooterButton() const { return m_closeFooter; }
    QPushButton* logoutAllButton() const { return m_logoutAll; }
    // "loading", "empty" or "list".
    QString bodyState() const;

    QSize overlaySize(const QSize& hostSize, const QSize& available) const override;

private:
    struct Parts;
    SessionsModal(SessionsModalInputs inputs, ModalController<bool> modal, QWidget* parent, Parts parts);
    static Parts makeParts();
    static QCoro::Task<> runLoad(QPointer<SessionsModal> self);
    static QCoro::Task<> runTerminate(QPointer<SessionsModal> self, QString sessionId);
    bool isShown() const { return m_modal.isOpen(); }
    void render();

    SessionsModalInputs m_inputs;
    ModalController<bool> m_modal;
    SessionsModalController* m_controller;
    QStackedWidget* m_states;
    AppKeyedRows m_rows;
    QPushButton* m_closeFooter;
    QPushButton* m_logoutAll;
};

// Opens the dialog under its guard key; completes when it closes, at once (with nothing) when one
// is open.
QCoro::Task<std::optional<bool>> openSessionsModal(QWidget* context, SessionsModalInputs inputs);

} // namespace velmora
