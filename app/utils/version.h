#pragma once
// The program's version, fixed at build time and never read from configuration files.

#include <QString>

namespace velmora {

struct AppVersion {
    static QString version() { return QStringLiteral(VELMORA_VERSION); }
    static int buildNumber() { return VELMORA_BUILD_NUMBER; }
    static QString fullVersion() { return version() + QLatin1Char('+') + QString::number(buildNumber()); }
};

} // namespace velmora
