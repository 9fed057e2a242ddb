#pragma once
// The connection status dialog: a snapshot of the live stream and of the last timed session
// check, taken when it opened, with a manual reconnect while the stream is down.

#include "models/auth_status_info.h"
#include "models/connection_status.h"
#include "widgets/app_dialog.h"
#include "widgets/app_modal.h"

#include <QCoro/QCoroTask>

#include <functional>

class QPushButton;

namespace velmora {

class AppBadge;

struct ConnectionStatusInputs {
    ConnectionStatus status;
    AuthStatusInfo auth;
    // The main screen's reconnect; runs after the dialog has closed.
    std::function<void()> reconnect;
};

enum class MetricTone { success, warning, danger, accent };

// What one metric card shows; the dot in the tone's colour of the theme.
struct ConnectionMetric {
    QString title;
    QString value;
    MetricTone dot;
    std::optional<QString> subtitle;
};

class ConnectionStatusModal : public AppDialog {
    Q_OBJECT
public:
    static constexpr const char* kGuardKey = "connectionStatusModal";

    ConnectionStatusModal(ConnectionStatusInputs inputs, ModalController<bool> modal,
                          QWidget* parent = nullptr);

    // The four cards in reading order: WebSocket, Handshake + Auth, Reconnects, Auth.
    static QList<ConnectionMetric> metrics(const ConnectionStatus& status, const AuthStatusInfo& auth);

    QPushButton* reconnectButton() const { return m_reconnect; }
    QPushButton* closeFooterButton() const { return m_closeFooter; }

private:
    struct Parts;
    ConnectionStatusModal(ConnectionStatusInputs inputs, ModalController<bool> modal, QWidget* parent,
                          Parts parts);
    static Parts makeParts(const ConnectionStatusInputs& inputs);

    ModalController<bool> m_modal;
    QPushButton* m_closeFooter;
    QPushButton* m_reconnect;
};

// Opens the dialog under its guard key; completes when it closes, at once (with nothing) when one
// is open.
QCoro::Task<std::optional<bool>> openConnectionStatusModal(QWidget* context, ConnectionStatusInputs inputs);

} // namespace velmora
