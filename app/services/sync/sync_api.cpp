/*
 * Turns operations on cloud projects into JSON requests and maps each answer to a record, to
 * nothing or to an exception. Paths are built from escaped segments and then handed to request(),
 * which adds the credentials, sends, and sorts the answer by status before it trusts the body.
 * Reads of one project, manifest or object pass through readOrNothing(), so a missing one is an
 * empty result and not an error. Envelopes travel as plain text here and are neither opened nor
 * checked.
 */
#include "services/sync/sync_api.h"

#include "models/text_form.h"

#include <QStringDecoder>
#include <QUrl>

#include <cmath>
#include <limits>

namespace velmora {

namespace {

const QString kBadAnswer = QStringLiteral("Некорректный ответ сервера синхронизации");

// One path segment: percent-encoded so that an id can never change which path is requested.
QString segment(const QString& value, const QString& refusal) {
    // Percent-encoding leaves dots as they are, so "." and ".." would survive it and be resolved
    // as steps within the path; an empty value would drop the segment. Other ids are escaped:
    // "a/b" becomes "a%2Fb" and stays one segment.
    if (value.isEmpty() || value == u"." || value == u"..") {
        throw SyncApiException(refusal);
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString projectPath(const QString& projectId) {
    return QStringLiteral("/sync/projects/") +
           segment(projectId, QStringLiteral("Некорректный идентификатор проекта для облака"));
}

QString objectPath(const QString& projectId, const QString& hash) {
    return projectPath(projectId) + QStringLiteral("/objects/") +
           segment(hash, QStringLiteral("Некорректный хеш объекта запроса"));
}

bool isUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // input. decode() is lazy: storing its result in a QString is what runs it, so the unused text
    // must stay or hasError() would have nothing to report.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// The answer's JSON object, or nothing (empty body, not UTF-8, not JSON, not an object).
std::optional<Json> objectOf(const QByteArray& body) {
    if (body.isEmpty() || !isUtf8(body)) {
        return std::nullopt;
    }
    auto json = tryParseJson(std::string_view(body.constData(), static_cast<size_t>(body.size())));
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    return json;
}

// Gives null both for an absent answer and for an absent member, so callers test once. They hold
// the parsed answer in a local while they use the pointer.
const Json* member(const std::optional<Json>& object, const char* name) {
    return object ? jsonMember(*object, name) : nullptr;
}

} // namespace

SyncApi::SyncApi(QNetworkAccessManager& network, QString baseUrl, SyncCredentialsSource credentials,
                 std::chrono::milliseconds headTimeout)
    : m_http(network), m_baseUrl(std::move(baseUrl)), m_credentials(std::move(credentials)),
      m_headTimeout(headTimeout) {}

std::optional<std::int64_t> SyncApi::integerOf(const Json& value) {
    // The unsigned case comes first because is_number_integer() is also true for unsigned values,
    // and reading one above the signed maximum that way would wrap. Such a value is clamped: 2^63
    // gives 2^63 - 1.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(v);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // The limit lies just below 2^63 (about 9.223e18), so the cast below cannot overflow,
        // which would be undefined behaviour. 3.9 gives 3 and -3.9 gives -3, while 1e19 gives
        // nothing.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

CloudProjectRef SyncApi::refFromJson(const Json& record) {
    CloudProjectRef ref;
    if (const auto it = record.find("projectId"); it != record.end()) {
        ref.projectId = textOrJson(*it);
    }
    if (const auto it = record.find("revision"); it != record.end()) {
        ref.revision = integerOf(*it).value_or(0);
    }
    return ref;
}

QCoro::Task<std::optional<Json>> SyncApi::request(QByteArray method, QString path, std::optional<Json> body) {
    HttpCall call;
    // The path is already encoded, so strict parsing refuses a malformed address instead of
    // repairing it into a different one. This happens before the credentials are asked for.
    call.url = QUrl(m_baseUrl + path, QUrl::StrictMode);
    if (!call.url.isValid()) {
        throw SyncApiException(QStringLiteral("Некорректный адрес сервера синхронизации"));
    }
    // Not a conditional expression: GCC 12 mishandles temporaries around co_await in one.
    SyncCredentials credentials;
    // An empty std::function would throw when called. Without a source both credentials stay
    // empty, and the request goes out with neither a Cookie nor an Authorization header.
    if (m_credentials) {
        credentials = co_await m_credentials();
    }
    call.method = method;
    call.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    if (!credentials.sessionId.isEmpty()) {
        call.headers.append({"Cookie", "sessionId=" + credentials.sessionId.toUtf8()});
    }
    if (!credentials.token.isEmpty()) {
        call.headers.append({"Authorization", "Bearer " + credentials.token.toUtf8()});
    }
    if (body) {
        call.body = QByteArray::fromStdString(writeJson(*body));
    }
    call.headTimeout = m_headTimeout;
    HttpAnswer answer;
    try {
        answer = co_await m_http.send(std::move(call));
    } catch (const HttpTransportError& e) {
        throw SyncNetworkError(e.text());
    }

    // The status is mapped before the body is looked at, so an error page in any encoding
    // cannot hide it.
    if (answer.status == 401) {
        throw SyncApiException(QStringLiteral("Сессия истекла"), 401);
    }
    const std::optional<Json> json = objectOf(answer.body);
    if (answer.status == 409) {
        const Json* revision = member(json, "revision");
        // The conflict carries the cloud's revision taken from the answer, so {"revision": 12}
        // gives 12; a missing or non-numeric one gives 0.
        throw SyncConflictException(revision ? integerOf(*revision).value_or(0) : 0);
    }
    // An empty body, or valid UTF-8 that is not a JSON object, still counts as success and returns
    // nothing. Callers that need a record must check for it themselves; only bytes that are not
    // UTF-8 fail here.
    if (answer.status < 400) {
        if (!answer.body.isEmpty() && !isUtf8(answer.body)) {
            throw SyncFormatError(kBadAnswer);
        }
        co_return json;
    }
    // A blank "msg" would show as nothing at all; it counts as missing.
    const Json* msg = member(json, "msg");
    QString message = msg ? textOrJson(*msg).trimmed() : QString();
    if (message.isEmpty()) {
        message = QStringLiteral("Ошибка синхронизации (%1)").arg(answer.status);
    }
    throw SyncApiException(message, answer.status);
}

QCoro::Task<std::optional<Json>> SyncApi::readOrNothing(QString path) {
    try {
        co_return co_await request("GET", path);
    } catch (const SyncApiException& e) {
        // Only 404 means absence. Rethrowing the rest keeps an expired session or a server error
        // from looking like a project that does not exist.
        if (e.statusCode() == 404) {
            co_return std::nullopt;
        }
        throw;
    }
}

QCoro::Task<QList<CloudProjectRef>> SyncApi::listProjects() {
    const auto json = co_await request("GET", QStringLiteral("/sync/projects"));
    QList<CloudProjectRef> out;
    const Json* projects = member(json, "projects");
    // A missing or non-array list gives an empty result, and items that are not objects are
    // skipped, so one odd entry does not lose the others.
    if (projects && projects->is_array()) {
        for (const Json& item : *projects) {
            if (item.is_object()) {
                out.append(refFromJson(item));
            }
        }
    }
    co_return out;
}

QCoro::Task<std::optional<CloudProjectRef>> SyncApi::getProject(QString projectId) {
    const auto json = co_await readOrNothing(projectPath(projectId));
    const Json* project = member(json, "project");
    if (!project || !project->is_object()) {
        co_return std::nullopt;
    }
    co_return refFromJson(*project);
}

QCoro::Task<std::optional<CloudManifest>> SyncApi::getManifest(QString projectId) {
    const auto json = co_await readOrNothing(projectPath(projectId) + QStringLiteral("/manifest"));
    const Json* project = member(json, "project");
    if (!project || !project->is_object()) {
        co_return std::nullopt;
    }
    CloudManifest manifest{refFromJson(*project), {}};
    // A record without an envelope still yields a manifest, with its revision and an empty
    // envelope, whereas getObject() returns nothing in that case.
    if (const auto it = project->find("envelope"); it != project->end()) {
        manifest.envelope = textOrJson(*it);
    }
    co_return manifest;
}

QCoro::Task<std::optional<QString>> SyncApi::getObject(QString projectId, QString hash) {
    const auto json = co_await readOrNothing(objectPath(projectId, hash));
    const Json* object = member(json, "object");
    if (!object || !object->is_object()) {
        co_return std::nullopt;
    }
    const auto it = object->find("envelope");
    if (it == object->end()) {
        co_return std::nullopt;
    }
    co_return textOrJson(*it);
}

QCoro::Task<CloudProjectRef> SyncApi::putManifest(QString projectId, std::int64_t baseRevision,
                                                  QString envelope, QStringList keepObjects) {
    Json body = Json::object();
    body["envelope"] = envelope.toStdString();
    body["baseRevision"] = baseRevision;
    // Made an array explicitly so that an empty list is sent as []; a default Json value would be
    // sent as null.
    Json keep = Json::array();
    for (const QString& hash : keepObjects) {
        keep.push_back(hash.toStdString());
    }
    body["keepObjects"] = std::move(keep);
    const auto json = co_await request("PUT", projectPath(projectId) + QStringLiteral("/manifest"), body);
    const Json* project = member(json, "project");
    // Unlike the reads, a success status without a record is an error here, because the caller
    // would otherwise get an invented revision.
    if (!project || !project->is_object()) {
        throw SyncFormatError(kBadAnswer);
    }
    co_return refFromJson(*project);
}

QCoro::Task<void> SyncApi::putObject(QString projectId, QString hash, QString envelope) {
    Json body = Json::object();
    body["envelope"] = envelope.toStdString();
    co_await request("PUT", objectPath(projectId, hash), body);
}

QCoro::Task<void> SyncApi::deleteProject(QString projectId) {
    co_await request("DELETE", projectPath(projectId));
}

} // namespace velmora
