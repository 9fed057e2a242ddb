#include "services/faker/faker_http_answers.h"

namespace velmora {

namespace {

QByteArray compact(const Json& value) {
    const std::string text = writeJson(value);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The requested header names that are tokens, joined by ", "; empty when none is.
QByteArray requestedHeaders(const HttpRequest& request) {
    const auto asked = request.header(QByteArrayLiteral("access-control-request-headers"));
    if (!asked) {
        return {};
    }
    QList<QByteArray> names;
    for (const QByteArray& part : asked->split(',')) {
        const QByteArray name = part.trimmed();
        if (isHttpToken(name)) {
            names.append(name);
        }
    }
    return names.join(", ");
}

} // namespace

void writeFakerCors(HttpResponse& response, const HttpRequest& request) {
    const QByteArray asked = requestedHeaders(request);
    response.setHeader(QByteArrayLiteral("access-control-allow-origin"), QByteArrayLiteral("*"));
    response.setHeader(QByteArrayLiteral("access-control-allow-methods"),
                       QByteArrayLiteral("GET, POST, PUT, PATCH, DELETE, OPTIONS, HEAD"));
    response.setHeader(QByteArrayLiteral("access-control-allow-headers"),
                       asked.isEmpty() ? QByteArrayLiteral("*") : asked);
    response.setHeader(QByteArrayLiteral("access-control-max-age"), QByteArrayLiteral("600"));
}

HttpResponse fakerUnavailableAnswer() {
    return HttpResponse::standard(503);
}

HttpResponse fakerTooLargeAnswer(const HttpRequest& request) {
    HttpResponse r = HttpResponse::standard(413);
    writeFakerCors(r, request);
    r.setHeader("content-type", "application/json; charset=utf-8");
    Json body = Json::object();
    body["error"] = "Payload Too Large";
    body["code"] = 413;
    body["limitBytes"] = kFakerBodyLimit;
    r.body = compact(body);
    r.closeConnection = true;
    return r;
}

namespace {

// {"error": text, "code": status}, with the CORS headers the route's answers carry.
HttpResponse errorAnswer(const HttpRequest& request, int status, const QString& text) {
    HttpResponse r = HttpResponse::standard(status);
    writeFakerCors(r, request);
    r.setHeader("content-type", "application/json; charset=utf-8");
    Json body = Json::object();
    body["error"] = text.toStdString();
    body["code"] = status;
    r.body = compact(body);
    return r;
}

} // namespace

HttpResponse fakerFailureAnswer(const HttpRequest& request, const QString& text) {
    return errorAnswer(request, 500, text);
}

HttpResponse fakerBadRequestAnswer(const HttpRequest& request, const QString& text) {
    return errorAnswer(request, 400, text);
}

namespace {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// The headers of an answer to a request that names no headers for a preflight, made once by the
// same steps as any other answer's: the standard ones and the cross-origin ones with "*"...
const HeaderList& plainCorsHeaders() {
    static const HeaderList headers = [] {
        HttpResponse r = HttpResponse::standard(200);
        writeFakerCors(r, HttpRequest{});
        return r.headers;
    }();
    return headers;
}

// ... and those with the JSON content type after them, which most answers send.
const HeaderList& plainJsonHeaders() {
    static const HeaderList headers = [] {
        HttpResponse r;
        r.headers = plainCorsHeaders();
        r.setHeader(QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json; charset=utf-8"));
        return r.headers;
    }();
    return headers;
}

} // namespace

HttpResponse fakerAnswerFor(const FakerEngineResult& result, const HttpRequest& request) {
    // 1xx would read as an interim answer and leave the client waiting for the real one.
    if (result.status < 200 || result.status > 599) {
        throw FakerEngineError(QStringLiteral("Недопустимый код ответа: ") + QString::number(result.status));
    }
    HttpResponse r = HttpResponse::standard(static_cast<int>(result.status));
    const bool plain = requestedHeaders(request).isEmpty();
    if (plain && result.headers.isEmpty() && result.contentType == u"application/json; charset=utf-8") {
        r.headers = plainJsonHeaders();
        r.body = result.body;
        return r;
    }
    if (plain) {
        r.headers = plainCorsHeaders();
    } else {
        writeFakerCors(r, request);
    }
    for (const auto& [name, value] : result.headers) {
        r.setHeader(name.toUtf8(), value.toUtf8());
    }
    if (!result.contentType.isEmpty()) {
        r.setHeader(QByteArrayLiteral("content-type"), result.contentType.toUtf8());
    }
    r.body = result.body;
    return r;
}

} // namespace velmora
