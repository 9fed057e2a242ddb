#pragma once
// What a release check found: the newest release record and whether it is newer than this
// program, and what an installation ended with.

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace velmora {

struct AppUpdateInfo {
    QString version = QStringLiteral("0.0.0");
    qint64 buildNumber = 0;
    QString downloadUrl;
    QString fileName;
    std::optional<QString> notes;
    std::optional<QString> publishedAt;

    QString fullVersion() const { return version + QLatin1Char('+') + QString::number(buildNumber); }

    // Reads the release record; never fails. Every member but the build number is taken in its
    // text form; null counts as absent; "channel" and "mandatory" are ignored.
    static AppUpdateInfo fromJson(const Json& record);
};

struct UpdateCheckResult {
    bool updateAvailable = false;
    AppUpdateInfo info;
};

struct UpdateInstallResult {
    bool success = false;
    QString message;
};

// The record's build number: an integer as it is, a real cut towards zero, a text read with
// parseExactWholeNumber (no white space around it); 0 when that fails, for any other value and
// when the value does not fit in 64 bits.
qint64 buildNumberFromJson(const Json* value);

} // namespace velmora
