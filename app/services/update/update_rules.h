#pragma once
// The rules of the release check and of the installer's name, free of any network or file work.

#include "models/update_check_result.h"
#include "platform/errors/user_text_error.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora {

// Every failure of the updater; text() is what the user is shown after the dialog's prefix.
class UpdateError : public UserTextError {
public:
    using UserTextError::UserTextError;
};

// An answer with an unexpected HTTP status, with the address it came from.
class UpdateHttpError : public UpdateError {
public:
    UpdateHttpError(const QString& text, int status, QString url)
        : UpdateError(text), m_status(status), m_url(std::move(url)) {}
    int status() const { return m_status; }
    const QString& url() const { return m_url; }

private:
    int m_status;
    QString m_url;
};

namespace updates {

// The parts of a version text between the dots; a part that is no whole number counts as 0.
QList<qint64> parseVersion(const QString& version);

// Whether the release is newer than the running program: the first three version parts decide,
// then the build numbers. Throws UpdateError when the running build number is no whole number.
bool isNewerVersion(const QString& runningVersion, const QString& runningBuildNumber,
                    const AppUpdateInfo& release);

// The name the installer is stored under: the record's file name cut to its last component. Nothing
// when that is empty, "." or "..", holds ":", is a reserved device name or does not end in ".exe".
std::optional<QString> installerFileName(const QString& recordFileName);

} // namespace updates

} // namespace velmora
