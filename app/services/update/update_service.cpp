/*
 * Asks the update server for the latest release and passes installations on to installUpdate. A
 * check builds the query from the running version and build, streams the answer into RecordSink,
 * which unpacks and caps it, then parses the JSON and lets isNewerVersion decide. Both public
 * operations give their coroutine a copy of the dependencies, so a task can outlive the service;
 * the HTTP client and clock are plain pointers and must outlive the task.
 */
#include "services/update/update_service.h"

#include "services/http/http_client.h"
#include "services/update/update_install.h"
#include "utils/app_config.h"

#include <QCoreApplication>
#include <QDir>

#include <zlib.h>

namespace velmora {

namespace {

// application/x-www-form-urlencoded: a "+" in a value must travel as %2B, or a form decoder
// reads it as a blank.
QByteArray formEncoded(const QString& value) {
    // The "*" is left as it is, as form encoding does. "1.4.0+57" becomes "1.4.0%2B57".
    return QUrl::toPercentEncoding(value, "*");
}

// The base address is joined as it stands, so one ending in a slash would give a double slash
// before "api".
QUrl releaseQuery(const UpdateService::Dependencies& dependencies) {
    QUrl url(dependencies.baseUrl + QStringLiteral("/api/v1/releases/windows/latest"));
    const QString fullVersion =
        dependencies.runningVersion + QLatin1Char('+') + dependencies.runningBuildNumber;
    // The value is already percent-encoded, so strict parsing is used and nothing in it gets
    // mended.
    url.setQuery(QStringLiteral("channel=stable&currentVersion=") +
                     QString::fromLatin1(formEncoded(fullVersion)),
                 QUrl::StrictMode);
    return url;
}

QString recordTooLarge() {
    return QStringLiteral("Ответ сервера обновлений больше %1 МБ")
        .arg(UpdateService::kRecordCap / (1024 * 1024));
}

// The release record in memory up to the cap. A compressed answer is unpacked here, as it comes,
// and the cap counts what it unpacks to: a small answer that would unpack to gigabytes stops at
// the cap, with that said.
class RecordSink final : public HttpSink {
public:
    RecordSink() = default;
    // Not copyable: zlib's inner state points back to its own z_stream, and two copies would both
    // free it.
    RecordSink(const RecordSink&) = delete;
    RecordSink& operator=(const RecordSink&) = delete;
    ~RecordSink() override {
        if (m_inflating) {
            inflateEnd(&m_stream);
        }
    }

    // The declared size is checked only for a plain answer. For a compressed one it says nothing
    // about the unpacked length, which keep() counts instead.
    bool begin(const HttpHead& head) override {
        status = head.status;
        if (status != 200) {
            return false; // its body is not read: the status alone fails the check
        }
        const QByteArray encoding = head.contentEncoding.trimmed().toLower();
        if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
            // Either wrapper of the stream, told apart by its header.
            if (inflateInit2(&m_stream, MAX_WBITS + 32) != Z_OK) {
                throw UpdateError(QStringLiteral("Не удалось распаковать ответ сервера обновлений"));
            }
            // Set only after zlib has been initialised, because the destructor relies on it to
            // know whether there is a state to free.
            m_inflating = true;
        } else if (!encoding.isEmpty() && encoding != "identity") {
            // Refused here, or the packed bytes would reach the JSON parser as if they were text.
            throw UpdateError(QStringLiteral("Ответ сервера обновлений сжат неизвестным способом"));
        } else if (head.size && *head.size > UpdateService::kRecordCap) {
            throw UpdateError(recordTooLarge());
        }
        return true;
    }

    void write(QByteArrayView piece) override {
        if (!m_inflating) {
            keep(piece);
            return;
        }
        // zlib declares its input pointer non-const by default, though inflate only reads from it.
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        m_stream.avail_in = static_cast<uInt>(piece.size());
        char out[64 * 1024];
        // One piece may unpack to many buffers, so the loop goes on until the input is used up or
        // the stream ends. Bytes arriving after the stream's end are ignored.
        while (!m_unpacked) {
            m_stream.next_out = reinterpret_cast<Bytef*>(out);
            m_stream.avail_out = sizeof out;
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            // Not an error of the data: zlib could make no progress. This happens when the
            // previous round used the last input and filled the buffer exactly.
            if (result == Z_BUF_ERROR) {
                return; // nothing more to unpack before the next piece
            }
            if (result != Z_OK && result != Z_STREAM_END) {
                throw UpdateError(QStringLiteral("Ответ сервера обновлений повреждён при сжатии"));
            }
            // What was produced is the buffer less the room left: 65,536 - 65,036 gives 500 bytes.
            keep(QByteArrayView(out, static_cast<qsizetype>(sizeof out - m_stream.avail_out)));
            m_unpacked = result == Z_STREAM_END;
            // Room left over means zlib holds no more output for this input. A full buffer needs
            // another round even with no input left.
            if (m_stream.avail_in == 0 && m_stream.avail_out > 0) {
                return;
            }
        }
    }

    // A compressed answer must have come to the end of its stream.
    bool complete() const { return !m_inflating || m_unpacked; }

    int status = 0;
    QByteArray body;

private:
    // Comparing with the room left avoids a sum that could overflow, and body stays within the
    // cap. With 1,000,000 bytes kept, a piece of 48,576 still fits and one of 48,577 throws.
    void keep(QByteArrayView piece) {
        if (piece.size() > UpdateService::kRecordCap - body.size()) {
            throw UpdateError(recordTooLarge());
        }
        body.append(piece);
    }

    // Zeroed because inflateInit2 reads the allocator fields, where null selects zlib's own, and
    // the input fields.
    z_stream m_stream{};
    bool m_inflating = false;
    bool m_unpacked = false;
};

// Takes its dependencies by value, since it may still be suspended when the service is gone. The
// tests run from the outside in: status, end of the compressed stream, JSON, object.
QCoro::Task<UpdateCheckResult> check(UpdateService::Dependencies dependencies) {
    HttpCall call;
    call.url = releaseQuery(dependencies);
    call.headTimeout = dependencies.checkLimit;
    call.answerTimeout = dependencies.checkLimit;
    // Asked for by name, compressed answers reach the sink as they are, so the cap holds.
    call.headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip, deflate")));
    RecordSink answer;
    try {
        co_await dependencies.http->download(call, answer);
    } catch (const HttpTransportError& e) {
        throw UpdateError(e.text());
    }
    if (answer.status != 200) {
        throw UpdateHttpError(QStringLiteral("Update server returned %1").arg(answer.status), answer.status,
                              call.url.toString());
    }
    // A stream cut short unpacks without an error up to the cut, so only this test tells it from a
    // whole one.
    if (!answer.complete()) {
        throw UpdateError(QStringLiteral("Сжатый ответ сервера обновлений оборван"));
    }
    const std::optional<Json> record =
        tryParseJson(std::string_view(answer.body.constData(), answer.body.size()));
    if (!record) {
        throw UpdateError(QStringLiteral("Update server returned a body that is not JSON"));
    }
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

// Multiplies before dividing, as 50 / 200 in whole numbers would be 0; 50 of 200 gives 25. The
// clamp covers more bytes received than announced.
std::optional<int> UpdateInstallProgress::percent() const {
    if (total <= 0) {
        return std::nullopt;
    }
    return static_cast<int>(std::clamp<qint64>(received * 100 / total, 0, 100));
}

// Keeps only the address of http, so the client must outlive the service and its tasks. The time
// limits and the clock keep their defaults.
UpdateService::Dependencies UpdateService::Dependencies::forThisProgram(const AppConfig& config,
                                                                        const HttpClient& http) {
    Dependencies d;
    d.http = &http;
    d.baseUrl = config.updaterBaseUrl();
    d.runningVersion = AppConfig::version();
    d.runningBuildNumber = AppConfig::buildNumber();
    d.temporaryRoot = QDir::tempPath();
    // The function itself is stored, not its result: the roots are read when an installer is
    // checked.
    d.trustAnchors = &codesign::TrustAnchors::system;
    d.publisher = codesign::PublisherPin::builtIn();
    d.launcher = DetachedLauncher::forThisSystem();
    d.programPath = QCoreApplication::applicationFilePath();
    d.processId = QCoreApplication::applicationPid();
    // Empty when the variable is unset; windowsPowerShellPath then falls back to the bare program
    // name.
    d.systemRoot = qEnvironmentVariable("SystemRoot");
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

QCoro::Task<UpdateInstallResult> UpdateService::downloadAndInstallUpdate(AppUpdateInfo release,
                                                                         ProgressCallback progress) {
    return installUpdate(m_dependencies, std::move(release), std::move(progress));
}

} // namespace velmora
