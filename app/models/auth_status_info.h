#pragma once
// The timed result of the service's identity check, shown by the connection status dialog.

#include <QString>

namespace velmora {

struct AuthStatusInfo {
    bool isAuthenticated = false;
    qint64 elapsedMs = 0;
    QString message = QStringLiteral("Статус не загружен");

    bool operator==(const AuthStatusInfo&) const = default;
};

} // namespace velmora
