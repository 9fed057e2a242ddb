#pragma once
// The consumer key dialog: the user's own key to copy, the way to the active sessions and the
// logout of this device. It shows the values it was opened with and does not change while open.

#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QPushButton;

namespace velmora {

class AppIconAction;

struct KeyModalInputs {
    std::optional<QString> consumerKey;
    // The main screen's logout of this device; runs after the dialog has closed.
    std::function<void()> logout;
    // Opens the sessions dialog over this one.
    std::function<void()> openSessions;
};

class KeyModal : public AppDialog {
    Q_OBJECT
public:
    static constexpr const char* kGuardKey = "keyModal";

    KeyModal(KeyModalInputs inputs, ModalController<bool> modal, QWidget* parent = nullptr);

    // The copy icon and "Копировать": with a key, to the clipboard and a toast; else nothing.
    void copyKey();

    QPushButton* sessionsButton() const { return m_sessions; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* closeFooterButton() const { return m_closeFooter; }
    QPushButton* logoutButton() const { return m_logout; }
    AppIconAction* copyIcon() const { return m_copyIcon; }

private:
    struct Parts;
    KeyModal(KeyModalInputs inputs, ModalController<bool> modal, QWidget* parent, Parts parts);
    static Parts makeParts(const std::optional<QString>& key);

    KeyModalInputs m_inputs;
    ModalController<bool> m_modal;
    QPushButton* m_sessions;
    QPushButton* m_closeFooter;
    QPushButton* m_copy;
    QPushButton* m_logout;
    AppIconAction* m_copyIcon;
};

// Opens the dialog under its guard key; completes when it closes, at once (with nothing) when one
// is open.
QCoro::Task<std::optional<bool>> openKeyModal(QWidget* context, KeyModalInputs inputs);

} // namespace velmora
