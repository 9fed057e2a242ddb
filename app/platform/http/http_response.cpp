#include "platform/http/http_response.h"

namespace velmora {

namespace {

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool valueIsSafe(const QByteArray& value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isHttpToken(const QByteArray& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        if (!isTokenChar(c)) {
            return false;
        }
    }
    return true;
}

bool isFramingHeader(const QByteArray& lowerName) {
    return lowerName == "content-length" || lowerName == "transfer-encoding" || lowerName == "connection" ||
           lowerName == "keep-alive" || lowerName == "upgrade" || lowerName == "trailer" ||
           lowerName == "te" || lowerName == "proxy-connection";
}

HttpResponse HttpResponse::standard(int status) {
    HttpResponse r;
    r.status = status;
    r.headers = {{"x-frame-options", "SAMEORIGIN"},
                 {"x-content-type-options", "nosniff"},
                 {"x-xss-protection", "1; mode=block"},
                 {"content-type", "text/plain; charset=utf-8"}};
    return r;
}

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    if (!isHttpToken(name)) {
        throw HttpHeaderError("Недопустимое имя заголовка ответа");
    }
    if (!valueIsSafe(value)) {
        throw HttpHeaderError("Недопустимое значение заголовка ответа " + name.toStdString());
    }
    const QByteArray lower = name.toLower();
    if (isFramingHeader(lower)) {
        return;
    }
    for (auto& [k, v] : headers) {
        if (k == lower) {
            v = value;
            return;
        }
    }
    headers.append({lower, value});
}

QByteArray HttpResponse::header(const QByteArray& name) const {
    const QByteArray lower = name.toLower();
    for (const auto& [k, v] : headers) {
        if (k == lower) {
            return v;
        }
    }
    return {};
}

QByteArray httpReasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non-Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 418:
        return "I'm a teapot";
    case 422:
        return "Unprocessable Entity";
    case 423:
        return "Locked";
    case 425:
        return "Too Early";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return {};
    }
}

QByteArray serializeHttpResponse(const HttpResponse& response, bool headRequest, bool keepAlive,
                                 bool http10) {
    const int status = response.status;
    const bool bodyless = status < 200 || status == 204 || status == 304;
    QByteArray out;
    out.reserve(256 + response.body.size());
    out += "HTTP/1.1 ";
    out += QByteArray::number(status);
    out += ' ';
    out += httpReasonPhrase(status);
    out += "\r\n";
    for (const auto& [name, value] : response.headers) {
        if (isFramingHeader(name)) {
            continue;
        }
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    if (!bodyless) {
        out += "content-length: ";
        out += QByteArray::number(response.body.size());
        out += "\r\n";
    }
    if (!keepAlive || response.closeConnection) {
        out += "connection: close\r\n";
    } else if (http10) {
        out += "connection: keep-alive\r\n";
    }
    out += "\r\n";
    if (!bodyless && !headRequest) {
        out += response.body;
    }
    return out;
}

} // namespace velmora
