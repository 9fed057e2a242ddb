#pragma once
// What a release check found: the newest release record and whether it is newer than this
// program.

#include <QString>

#include <optional>

namespace velmora {

struct AppUpdateInfo {
    QString version;
    qint64 buildNumber = 0;
    QString downloadUrl;
    QString fileName;
    std::optional<QString> notes;
    std::optional<QString> publishedAt;

    QString fullVersion() const { return version + QLatin1Char('+') + QString::number(buildNumber); }
};

struct UpdateCheckResult {
    bool updateAvailable = false;
    AppUpdateInfo info;
};

} // namespace velmora
