/*
 * Checks for a newer release and starts installations through installUpdate. For a check, the
 * running version and build go into the query, the answer is received whole through the client's
 * send(), and its JSON becomes the release that isNewerVersion compares with this program. Each
 * task works on its own copy of the dependencies, so it does not need the service object, but the
 * HTTP client behind the pointer must stay alive.
 */
#include "services/update_service.h"

#include "services/http_client.h"
#include "services/update_install.h"
#include "utils/app_config.h"

#include <QCoreApplication>
#include <QDir>

namespace velmora {

namespace {

// application/x-www-form-urlencoded: a "+" in a value must travel as %2B, or a form decoder
// reads it as a blank.
QByteArray formEncoded(const QString& value) {
    // Leaves "*" unescaped along with letters, digits and "-._~"; a blank becomes %20.
    return QUrl::toPercentEncoding(value, "*");
}

QUrl releaseQuery(const UpdateService::Dependencies& dependencies) {
    QUrl url(dependencies.baseUrl + QStringLiteral("/api/v1/releases/windows/latest"));
    // Version and build travel as one value: "1.4.0" and "57" are joined to "1.4.0+57", and its
    // plus is then escaped.
    const QString fullVersion =
        dependencies.runningVersion + QLatin1Char('+') + dependencies.runningBuildNumber;
    url.setQuery(QStringLiteral("channel=stable&currentVersion=") +
                     QString::fromLatin1(formEncoded(fullVersion)),
                 QUrl::StrictMode);
    return url;
}

// The copy of the dependencies lives in the coroutine's frame and stays valid while the request is
// under way. An UpdateError ends the check at the first test that fails; there is no second
// attempt.
QCoro::Task<UpdateCheckResult> check(UpdateService::Dependencies dependencies) {
    HttpCall call;
    call.url = releaseQuery(dependencies);
    // The same limit bounds both the wait for the head and the whole answer.
    call.headTimeout = dependencies.checkLimit;
    call.answerTimeout = dependencies.checkLimit;
    HttpAnswer answer;
    try {
        answer = co_await dependencies.http->send(call);
    } catch (const HttpTransportError& e) {
        throw UpdateError(e.text());
    }
    // Tested before parsing, so an error page is reported by its status and not as broken JSON.
    if (answer.status != 200) {
        throw UpdateHttpError(QStringLiteral("Update server returned %1").arg(answer.status), answer.status,
                              call.url.toString());
    }
    const std::optional<Json> record =
        tryParseJson(std::string_view(answer.body.constData(), answer.body.size()));
    if (!record) {
        throw UpdateError(QStringLiteral("Update server returned a body that is not JSON"));
    }
    // Valid JSON can also be a list or a bare number, which has no fields to read a release from.
    if (!record->is_object()) {
        throw UpdateError(QStringLiteral("Invalid update response format"));
    }
    UpdateCheckResult result;
    result.info = AppUpdateInfo::fromJson(*record);
    result.updateAvailable =
        updates::isNewerVersion(dependencies.runningVersion, dependencies.runningBuildNumber, result.info);
    co_return result;
}

} // namespace

// Nothing while the total is unknown (-1) or zero, which also rules out a division by zero.
// Fractions are cut: 2 of 3 bytes gives 66.
std::optional<int> UpdateInstallProgress::percent() const {
    if (total <= 0) {
        return std::nullopt;
    }
    return static_cast<int>(std::clamp<qint64>(received * 100 / total, 0, 100));
}

// Gathers the real program's values in one place; a caller can fill the struct differently. The
// client is held by address and not owned.
UpdateService::Dependencies UpdateService::Dependencies::forThisProgram(const AppConfig& config,
                                                                        const HttpClient& http) {
    Dependencies d;
    d.http = &http;
    d.baseUrl = config.updaterBaseUrl();
    d.runningVersion = AppConfig::version();
    d.runningBuildNumber = AppConfig::buildNumber();
    d.temporaryRoot = QDir::tempPath();
    // Stores the function for a later call, so building the dependencies does not read the
    // system's roots.
    d.trustAnchors = &codesign::TrustAnchors::system;
    d.publisher = codesign::PublisherPin::builtIn();
    d.launcher = DetachedLauncher::forThisSystem();
    d.programPath = QCoreApplication::applicationFilePath();
    d.processId = QCoreApplication::applicationPid();
    d.systemRoot = qEnvironmentVariable("SystemRoot");
    // Also kept as a function, so the time is that of the call and not of this setup.
    d.now = &QDateTime::currentDateTime;
    return d;
}

UpdateService::UpdateService(Dependencies dependencies) : m_dependencies(std::move(dependencies)) {}

UpdateService::~UpdateService() = default;

QUrl UpdateService::releaseQueryUrl() const {
    return releaseQuery(m_dependencies);
}

QCoro::Task<UpdateCheckResult> UpdateService::checkForUpdates() {
    return check(m_dependencies);
}

// The release and callback are moved into the task, while the dependencies are copied because the
// service needs them for later calls.
QCoro::Task<UpdateInstallResult> UpdateService::downloadAndInstallUpdate(AppUpdateInfo release,
                                                                         ProgressCallback progress) {
    return installUpdate(m_dependencies, std::move(release), std::move(progress));
}

} // namespace velmora
