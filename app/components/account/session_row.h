#pragma once
// One session of the sessions dialog: the device's emoji, the device, the current-session badge,
// the address and the last activity, and for another device the button that ends its session.

#include "models/session_model.h"
#include "widgets/app_painted.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace velmora {

class AppIconAction;
class AppLabel;
class AppProgressRing;

// The emoji of a device text; the first name found wins (case-sensitive).
QString sessionDeviceIcon(const QString& device);
// "только что", "N мин назад", "N ч назад" or the date and time; "Неизвестно" without a text and
// the text itself when it is no date.
QString formatSessionLastActive(const std::optional<QString>& lastActive, const QDateTime& now);

class SessionRow : public AppTintPanel {
    Q_OBJECT
public:
    SessionRow(std::function<void(const QString&)> terminate, QWidget* parent = nullptr);

    void setSession(const SessionModel& session, bool processing, const QDateTime& now);
    const SessionModel& session() const { return m_session; }
    // None for the current session and a session without an id.
    AppIconAction* terminateButton() const { return m_terminate; }
    bool canTerminate() const { return !m_session.isCurrent && !m_session.id.isEmpty(); }

private:
    std::function<void(const QString&)> m_onTerminate;
    SessionModel m_session;
    AppBadge* m_icon;
    AppLabel* m_device;
    QWidget* m_current;
    AppLabel* m_ip;
    AppLabel* m_activity;
    AppIconAction* m_terminate;
    AppProgressRing* m_ring;
};

} // namespace velmora
