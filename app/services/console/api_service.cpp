/*
 * Sends the service's calls over HTTP and turns the answers into JSON or into failures with user
 * text. Except for the login, calls go through request(), which uses send() for the exchange,
 * judges the status and reports failures as ApiException or AuthException. The session lives in
 * storage: storeSession() fills it after a login or registration, getHeaders() reads it for each
 * call, and a logout or a 401 outside the login clears it. Members of an accepted answer are
 * checked later, by the method that needs them.
 */
#include "services/console/api_service.h"

#include "models/text_form.h"
#include "services/console/api_exceptions.h"
#include "services/console/token_payload.h"
#include "services/storage/storage_service.h"
#include "utils/app_config.h"
#include "utils/file_logger.h"

#include <QTimer>

#include <exception>

namespace velmora {

namespace {

const QString kEmptyAnswer = QStringLiteral("Пустой ответ от сервера");
const QString kSessionExpired = QStringLiteral("Сессия истекла");
const QString kConnectionPrefix = QStringLiteral("Ошибка соединения: ");

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// Inside request() this failure becomes an ApiException with the connection prefix; in auth() it
// reaches the caller unchanged.
Json parseBody(const QByteArray& body) {
    const auto json = tryParseJson(std::string_view(body.constData(), static_cast<size_t>(body.size())));
    if (!json) {
        throw ResponseFormatError(QStringLiteral("Ответ сервера не является JSON"));
    }
    return *json;
}

// The answer's "msg": none when absent or null (or when the answer is no object).
std::optional<QString> messageOf(const Json& answer) {
    if (!answer.is_object()) {
        return std::nullopt;
    }
    const auto it = answer.find("msg");
    if (it == answer.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw ResponseFormatError(QStringLiteral("Поле msg в ответе сервера не является текстом"));
    }
    return fromStd(it->get<std::string>());
}

// A member that must be a text when present; none when absent or null.
std::optional<QString> textMember(const Json& answer, const char* key) {
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw ResponseFormatError(
            QStringLiteral("Поле %1 в ответе сервера не является текстом").arg(QLatin1String(key)));
    }
    return fromStd(it->get<std::string>());
}

bool statusIsOk(const Json& answer) {
    const auto it = answer.find("status");
    // Exact match: "OK", true or a missing status all count as not ok.
    return it != answer.end() && it->is_string() && it->get<std::string>() == "ok";
}

QString errorText(const Json& answer, int status) {
    // The service's own text wins; a 500 without "msg" gives "Ошибка 500".
    return messageOf(answer).value_or(QStringLiteral("Ошибка %1").arg(status));
}

Json credentials(const QString& login, const QString& password) {
    return Json{{"login", login.toStdString()}, {"pass", password.toStdString()}};
}

} // namespace

ApiService::ApiService(Dependencies deps) : m_deps(deps) {}

ApiService::~ApiService() = default;

QString ApiService::baseUrl() const {
    return m_deps.config->apiBaseUrl();
}

std::optional<QString> ApiService::pathSegment(const QString& value) {
    // Rejects "", "." and ".." but lets "a.b" through; "a/b" then becomes "a%2Fb", still one
    // segment.
    if (value.isEmpty() || value.count(QLatin1Char('.')) == value.size()) {
        return std::nullopt;
    }
    // The set that encodeURIComponent leaves alone: unreserved characters and !*'().
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!*'()")));
}

QCoro::Task<HttpHeaders> ApiService::getHeaders() {
    HttpHeaders headers{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    const std::optional<QString> sessionId = co_await m_deps.storage->getSessionId();
    const std::optional<QString> token = co_await m_deps.storage->getToken();
    if (sessionId) {
        headers.append({"Cookie", "sessionId=" + sessionId->toUtf8()});
    }
    if (token) {
        headers.append({"Authorization", "Bearer " + token->toUtf8()});
    }
    co_return headers;
}

// The parameters are references and body is read after a suspension, so the caller must await the
// task in the expression that creates it, while its temporaries live.
QCoro::Task<HttpAnswer> ApiService::send(const QString& path, const QByteArray& method,
                                         const std::optional<Json>& body) {
    HttpCall call;
    // StrictMode makes an address with stray characters invalid instead of repairing it, so values
    // from outside must pass pathSegment() first.
    call.url = QUrl(m_deps.config->apiBaseUrl() + path, QUrl::StrictMode);
    call.method = method;
    call.headers = co_await getHeaders();
    // A call without a body still sends an empty one.
    call.body = body ? QByteArray::fromStdString(writeJson(*body)) : QByteArray();
    call.headTimeout = m_deps.headTimeout;
    co_return co_await m_deps.http->send(std::move(call));
}

QCoro::Task<Json> ApiService::request(QString path, QByteArray method, std::optional<Json> body) {
    try {
        const HttpAnswer answer = co_await send(path, method, body);
        // Tested before the status: an empty body is a failure even for a 204, and a 401 without a
        // body stops here, before the session is cleared.
        if (answer.body.isEmpty()) {
            throw ApiException(kEmptyAnswer);
        }
        Json json = parseBody(answer.body);
        if (answer.status == 401) {
            // Every call here carries the stored session: the service no longer knows it.
            co_await endRefusedSession();
            throw AuthException(messageOf(json).value_or(kSessionExpired));
        }
        if (answer.status == 403) {
            throw AuthException(QStringLiteral("Доступ запрещен"));
        }
        if (answer.status >= 400) {
            throw ApiException(errorText(json, answer.status));
        }
        if (!json.is_object()) {
            throw ResponseFormatError(QStringLiteral("Ответ сервера не является JSON-объектом"));
        }
        co_return json;
    } catch (const ApiException&) {
        // Already in the user's words, so these two skip the prefix. ResponseFormatError is their
        // sibling and not a subclass, so one thrown above falls to the last handler and leaves as
        // an ApiException.
        throw;
    } catch (const AuthException&) {
        throw;
    } catch (...) {
        // A transport failure or an unreadable answer keeps its text; anything else is logged.
        throw ApiException(kConnectionPrefix + userTextLogged(m_deps.logger,
                                                              QStringLiteral("Запрос к сервису не выполнен"),
                                                              std::current_exception()));
    }
}

QCoro::Task<> ApiService::endRefusedSession() {
    co_await m_deps.storage->clearAuthData();
    if (m_sessionRefused) {
        // The listener may end the screen whose flow awaits this call: not from inside it.
        QTimer::singleShot(0, [listener = m_sessionRefused] { listener(); });
    }
}

// Does not use request(), whose 401 branch would clear the stored session and call the listener:
// here a 401 only means that this login was refused. A 403 has no branch of its own and gives the
// ordinary error text with the service's "msg".
QCoro::Task<Json> ApiService::auth(QString login, QString password) {
    HttpAnswer answer;
    try {
        answer = co_await send(QStringLiteral("/auth"), "POST", credentials(login, password));
    } catch (const HttpTransportError& e) {
        // The login screen shows it without the prefix the other calls add.
        throw ApiException(e.text());
    }
    if (answer.body.isEmpty()) {
        throw ApiException(kEmptyAnswer);
    }
    Json json = parseBody(answer.body);
    if (answer.status == 401) {
        throw AuthException(messageOf(json).value_or(kSessionExpired));
    }
    if (answer.status >= 400) {
        throw ApiException(errorText(json, answer.status));
    }
    if (!json.is_object()) {
        throw ResponseFormatError(QStringLiteral("Ответ сервера не является JSON-объектом"));
    }
    // An answer with another "status" is still returned, with nothing stored, so callers must look
    // at it themselves.
    if (statusIsOk(json)) {
        co_await storeSession(json, false);
    }
    co_return json;
}

QCoro::Task<Json> ApiService::registerUser(QString login, QString password) {
    Json json = co_await request(QStringLiteral("/registration"), "POST", credentials(login, password));
    if (statusIsOk(json)) {
        co_await storeSession(json, true);
    }
    co_return json;
}

// The token comes first because the consumer key is taken from it, and the user is saved with that
// key inside. Absent or null members leave what storage holds. With key A in the token and B in
// the answer, A is stored, both alone and in the user; B is used only for a registration whose
// token gave no key, and then it is not added to the user.
QCoro::Task<> ApiService::storeSession(const Json& answer, bool isRegistration) {
    std::optional<QString> consumerKey;
    if (const auto token = textMember(answer, "token"); token && !token->isEmpty()) {
        co_await m_deps.storage->saveToken(*token);
        consumerKey = extractConsumerKeyFromJWT(*token);
    }
    if (const auto it = answer.find("user"); it != answer.end() && !it->is_null()) {
        if (!it->is_object()) {
            throw ResponseFormatError(QStringLiteral("Поле user в ответе сервера не является объектом"));
        }
        Json user = *it;
        if (consumerKey) {
            user["consumerKey"] = consumerKey->toStdString();
        }
        co_await m_deps.storage->saveUser(User::fromJson(user));
    }
    if (consumerKey) {
        co_await m_deps.storage->saveConsumerKey(*consumerKey);
    } else if (isRegistration) {
        if (const auto key = textMember(answer, "consumerKey")) {
            co_await m_deps.storage->saveConsumerKey(*key);
        }
    }
    if (const auto sessionId = textMember(answer, "sessionId")) {
        co_await m_deps.storage->saveSessionId(*sessionId);
    }
}

QCoro::Task<> ApiService::postThenClear(QCoro::Task<Json> call) {
    // co_await is not allowed in a catch handler, so the failure is held here and thrown on once
    // the session is cleared. Clearing has to follow the call, whose headers carry the session.
    std::exception_ptr failure;
    try {
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await m_deps.storage->clearAuthData();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> ApiService::logout() {
    co_await postThenClear(request(QStringLiteral("/logout"), "POST"));
}

QCoro::Task<> ApiService::logoutAll() {
    co_await postThenClear(request(QStringLiteral("/logout-all"), "POST"));
}

QCoro::Task<Json> ApiService::whoami() {
    co_return co_await request(QStringLiteral("/whoami"));
}

// False covers both a refusal and a service that could not be reached; on a 401 with a readable
// body request() has also cleared the session.
QCoro::Task<bool> ApiService::checkAuth() {
    try {
        const Json answer = co_await whoami();
        co_return statusIsOk(answer);
    } catch (...) {
        // Any failure means the session is not confirmed; the log keeps why.
        logFailure(m_deps.logger, QStringLiteral("Не удалось подтвердить сессию"), std::current_exception());
    }
    co_return false;
}

QCoro::Task<AuthStatusInfo> ApiService::getAuthStatusInfo() {
    const Clock& clock = m_deps.clock ? *m_deps.clock : Clock::system();
    const std::chrono::microseconds started = clock.steady();
    AuthStatusInfo info;
    try {
        const Json answer = co_await whoami();
        info.isAuthenticated = statusIsOk(answer);
        if (info.isAuthenticated) {
            info.message = QStringLiteral("Авторизация подтверждена");
        } else if (const auto it = answer.find("msg"); it != answer.end() && !it->is_null()) {
            // Unlike messageOf(), this does not insist on a text, so a "msg" of another kind is
            // shown and not treated as a failure.
            info.message = textFormOf(*it);
        } else {
            info.message = QStringLiteral("Не авторизован");
        }
    } catch (...) {
        info.message =
            userTextLogged(m_deps.logger, QStringLiteral("Не удалось проверить статус авторизации"),
                           std::current_exception());
    }
    // Measured for failures too; the cast drops fractions, so 1999 µs gives 1.
    info.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady() - started).count();
    co_return info;
}

QCoro::Task<Json> ApiService::getSessions() {
    const Json answer = co_await request(QStringLiteral("/sessions"));
    const auto it = answer.find("sessions");
    if (it == answer.end() || it->is_null()) {
        co_return Json::array();
    }
    if (!it->is_array()) {
        // Thrown after request() has returned, so it keeps its type and gets no prefix.
        throw ResponseFormatError(QStringLiteral("Поле sessions в ответе сервера не является списком"));
    }
    co_return *it;
}

QCoro::Task<bool> ApiService::terminateSession(QString sessionId) {
    const auto segment = pathSegment(sessionId);
    if (!segment) {
        // Refused before anything is sent: an empty id would otherwise address "/sessions/"
        // itself, and ".." the path above it.
        throw ApiException(QStringLiteral("Некорректный идентификатор сессии"));
    }
    const Json answer = co_await request(QStringLiteral("/sessions/") + *segment, "DELETE");
    co_return statusIsOk(answer);
}

} // namespace velmora
