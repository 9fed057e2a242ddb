/*
 * Reads the controls of a running program over the AT-SPI bus, so that a test can tell what is
 * showing and where the focus is. The constructor asks the session bus for the address of the
 * accessibility bus and keeps a named connection to it, which the queries use. A process id is
 * first turned into a bus name, then the tree is walked from the application's root. Failed calls
 * become empty values, so a program that has not registered yet reads as one that shows nothing,
 * and a caller can poll.
 */
#include "runner/desktop_driver/accessibility_bus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <utility>

namespace velmora::test {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
// The limit in milliseconds for one blocking call. A walk makes up to three calls for each
// control, so it can take longer in total.
constexpr int kCallMs = 10'000;
// The states of the first word of an AT-SPI state set.
constexpr quint32 kFocused = 1U << 12;
constexpr quint32 kShowing = 1U << 25;
// A list's rows are read as one control: a long list is not walked.
constexpr qsizetype kMostChildren = 64;

// Qt keeps connections by name, and the destructor needs the same name to disconnect. Two of these
// objects alive in one process would share a connection.
QString connectionName() {
    return QStringLiteral("velmora-test-a11y");
}

// Blocks until the answer or the time limit and returns the first argument of the reply. An error,
// a timeout and a reply without arguments all give nullopt, so for a method that returns nothing
// the result does not tell success from failure.
std::optional<QVariant> call(const QDBusConnection& bus, const QString& service, const QString& path,
                             const QString& interface, const QString& method, const QVariantList& args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    const QDBusMessage reply = bus.call(message, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().constFirst();
}

std::vector<std::pair<QString, QString>> childrenOf(const QDBusConnection& bus, const QString& service,
                                                    const QString& path) {
    std::vector<std::pair<QString, QString>> children;
    const std::optional<QVariant> reply =
        call(bus, service, path, kAccessible, QStringLiteral("GetChildren"));
    // The reply is an array of structures, which QtDBus hands over still packed. It is read in
    // place below, so each array and structure has to be entered and left in the order of the
    // message.
    if (!reply || !reply->canConvert<QDBusArgument>()) {
        return children;
    }
    const auto argument = reply->value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString childService;
        QDBusObjectPath childPath;
        argument.beginStructure();
        argument >> childService >> childPath;
        argument.endStructure();
        children.emplace_back(childService, childPath.path());
    }
    argument.endArray();
    return children;
}

// A failed call gives 0, which has neither the showing nor the focused bit, so a control that
// vanished after it was listed is passed over by the walk.
quint32 stateOf(const QDBusConnection& bus, const QString& service, const QString& path) {
    const std::optional<QVariant> reply = call(bus, service, path, kAccessible, QStringLiteral("GetState"));
    if (!reply) {
        return 0;
    }
    const auto words = qdbus_cast<QList<uint>>(*reply);
    return words.isEmpty() ? 0 : words.constFirst();
}

// The property's value comes wrapped in a D-Bus variant of its own, hence the second unwrapping. A
// failed call gives an empty name.
QString nameOf(const QDBusConnection& bus, const QString& service, const QString& path) {
    const std::optional<QVariant> reply =
        call(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {kAccessible, QStringLiteral("Name")});
    return reply ? qdbus_cast<QDBusVariant>(*reply).variant().toString() : QString();
}

} // namespace

AccessibilityBus::AccessibilityBus() {
    // The bus's launcher puts its socket in the runtime folder it is started with: one of this
    // run's own, so that runs side by side (sharing a home) do not take over each other's bus.
    if (m_runtime.isValid()) {
        // QtDBus has to know the map type before it can marshal it as an argument.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        const QString daemon = QStringLiteral("org.freedesktop.DBus");
        call(QDBusConnection::sessionBus(), daemon, QStringLiteral("/org/freedesktop/DBus"), daemon,
             QStringLiteral("UpdateActivationEnvironment"),
             {QVariant::fromValue(
                 QMap<QString, QString>{{QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path()}})});
    }
    // Asking for the address can start the launcher, so the runtime folder has to be in the
    // activation environment before this call.
    const std::optional<QVariant> address =
        call(QDBusConnection::sessionBus(), QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
             QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    // Without an address m_connection stays empty, and the queries then find nothing.
    if (!address || address->toString().isEmpty()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address->toString(), connectionName());
    if (bus.isConnected()) {
        m_connection = bus;
    }
}

AccessibilityBus::~AccessibilityBus() {
    if (m_connection) {
        // Qt keeps a connection open while an object still refers to it, so the copy held here
        // goes before the name is removed.
        m_connection.reset();
        QDBusConnection::disconnectFromBus(connectionName());
    }
}

// Qt looks at these when an application starts, so they must be in the environment before the
// program is launched.
void AccessibilityBus::addTo(QProcessEnvironment& env) {
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
}

std::optional<QString> AccessibilityBus::busNameOf(qint64 pid) {
    if (!m_connection) {
        return std::nullopt;
    }
    const QString daemon = QStringLiteral("org.freedesktop.DBus");
    const std::optional<QVariant> names = call(*m_connection, daemon, QStringLiteral("/org/freedesktop/DBus"),
                                               daemon, QStringLiteral("ListNames"));
    for (const QString& name : names ? names->toStringList() : QStringList()) {
        // Names that start with a colon are the unique ones, one for each connection. The
        // well-known names are further names of the same connections and would only repeat the
        // question.
        if (!name.startsWith(u':')) {
            continue;
        }
        const std::optional<QVariant> owner =
            call(*m_connection, daemon, QStringLiteral("/org/freedesktop/DBus"), daemon,
                 QStringLiteral("GetConnectionUnixProcessID"), {name});
        if (owner && owner->toLongLong() == pid) {
            return name;
        }
    }
    return std::nullopt;
}

std::vector<AccessibleNode> AccessibilityBus::showing(qint64 pid) {
    std::vector<AccessibleNode> nodes;
    const std::optional<QString> service = busNameOf(pid);
    if (!service) {
        return nodes;
    }
    // The application's root holds the windows; below them only what is showing is walked.
    std::vector<QString> pending;
    for (const auto& [childService, path] : childrenOf(*m_connection, *service, kRoot)) {
        pending.push_back(path);
    }
    // The vector serves as a stack: the walk goes depth first, the last sibling first, and lists a
    // control before anything below it. focusedName relies on that order.
    while (!pending.empty()) {
        const QString path = std::exchange(pending.back(), QString());
        pending.pop_back();
        const quint32 state = stateOf(*m_connection, *service, path);
        if (!(state & kShowing)) {
            continue;
        }
        nodes.push_back({nameOf(*m_connection, *service, path), (state & kFocused) != 0});
        const auto children = childrenOf(*m_connection, *service, path);
        // A control with 65 children is still listed itself, but none of its children are; with 64
        // they are all queued.
        if (qsizetype(children.size()) <= kMostChildren) {
            for (const auto& [childService, childPath] : children) {
                pending.push_back(childPath);
            }
        }
    }
    return nodes;
}

std::optional<QString> AccessibilityBus::focusedName(qint64 pid) {
    // A widget whose focus goes to a proxy inside it reads as focused too; parents come before
    // their children, so the last focused node is the control itself.
    std::optional<QString> name;
    // The result is nullopt both when nothing has the focus and when the program is not on the
    // bus; a focused control without a name gives an empty string instead.
    for (const AccessibleNode& node : showing(pid)) {
        if (node.focused) {
            name = node.name;
        }
    }
    return name;
}

} // namespace velmora::test
