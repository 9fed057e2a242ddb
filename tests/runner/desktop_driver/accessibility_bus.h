#pragma once
// The real program's controls as a screen reader reads them over the session's accessibility
// bus: a test that drives the program by keys waits until the control the next key is meant for
// has the focus, instead of guessing from the picture when the program is done.

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace velmora::test {

struct AccessibleNode {
    QString name;
    bool focused = false;
};

class AccessibilityBus {
public:
    // Connects to the accessibility bus of the current D-Bus session, which starts it; made before
    // any program of the session asks for it.
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool isUp() const { return m_connection.has_value(); }
    // What makes a Qt program show its controls on the bus.
    static void addTo(QProcessEnvironment& env);

    // The controls showing in the windows of the process (none while it is not on the bus),
    // each before its children; the rows of long lists are left out.
    std::vector<AccessibleNode> showing(qint64 pid);
    // The name of the control with the keyboard focus, if any.
    std::optional<QString> focusedName(qint64 pid);

private:
    std::optional<QString> busNameOf(qint64 pid);

    QTemporaryDir m_runtime{QStringLiteral("/tmp/velmora-a11y-XXXXXX")};
    std::optional<QDBusConnection> m_connection;
};

} // namespace velmora::test
