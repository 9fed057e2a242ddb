/*
 * Holds the rules for a response's headers and turns a response into its bytes on the wire.
 * setHeader stores names in lower case and keeps out both control characters that could break a
 * header line and the headers that frame the message. serializeHttpResponse writes the length and
 * connection headers itself, from the body size and the flags it is given. Lookups and
 * isFramingHeader compare exact lower-case names, so code that puts entries into the list directly
 * must keep to that spelling.
 */
#include "platform/http/http_response.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace velmora {

namespace {

bool isTokenChar(char c) {
    // Plain ASCII ranges, so a byte above 0x7F is no token character whether char is signed or
    // not.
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
        // With a signed char, a UTF-8 byte such as 0xD0 would be -48 and count as a control
        // character; the cast makes it 208 and lets it pass. Tab is the one control character
        // allowed.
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

// Expects lower case: "Connection" would count as an ordinary header. A name found here is neither
// stored by setHeader nor copied by serializeHttpResponse.
bool isFramingHeader(const QByteArray& lowerName) {
    // By length first: every answer asks this of each of its headers.
    const QByteArrayView n(lowerName);
    switch (n.size()) {
    case 2:
        return n == "te";
    case 7:
        return n == "upgrade" || n == "trailer";
    case 10:
        return n == "connection" || n == "keep-alive";
    case 14:
        return n == "content-length";
    case 16:
        return n == "proxy-connection";
    case 17:
        return n == "transfer-encoding";
    default:
        return false;
    }
}

HttpResponse HttpResponse::standard(int status) {
    // Shared until an answer changes its list, and the texts are never copied.
    static const QList<std::pair<QByteArray, QByteArray>> kStandard = {
        {QByteArrayLiteral("x-frame-options"), QByteArrayLiteral("SAMEORIGIN")},
        {QByteArrayLiteral("x-content-type-options"), QByteArrayLiteral("nosniff")},
        {QByteArrayLiteral("x-xss-protection"), QByteArrayLiteral("1; mode=block")},
        {QByteArrayLiteral("content-type"), QByteArrayLiteral("text/plain; charset=utf-8")}};
    HttpResponse r;
    r.status = status;
    // The names are in lower case because setHeader compares exactly; a content-type set later
    // then replaces the default in place instead of adding a second one.
    r.headers = kStandard;
    return r;
}

// Validates first, so a bad value throws even for a framing header. A valid framing header is
// dropped without an error: a caller closes the connection through closeConnection, not through a
// "connection" header. Setting a name again replaces its value.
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

// Gives an empty array both for an absent header and for an empty value.
QByteArray HttpResponse::header(const QByteArray& name) const {
    const QByteArray lower = name.toLower();
    for (const auto& [k, v] : headers) {
        if (k == lower) {
            return v;
        }
    }
    return {};
}

// A status not listed gives an empty phrase; the status line then still has the space after the
// number, as in "HTTP/1.1 299 " before its CRLF.
QByteArray httpReasonPhrase(int status) {
    switch (status) {
    case 100:
        return QByteArrayLiteral("Continue");
    case 200:
        return QByteArrayLiteral("OK");
    case 201:
        return QByteArrayLiteral("Created");
    case 202:
        return QByteArrayLiteral("Accepted");
    case 203:
        return QByteArrayLiteral("Non-Authoritative Information");
    case 204:
        return QByteArrayLiteral("No Content");
    case 205:
        return QByteArrayLiteral("Reset Content");
    case 206:
        return QByteArrayLiteral("Partial Content");
    case 300:
        return QByteArrayLiteral("Multiple Choices");
    case 301:
        return QByteArrayLiteral("Moved Permanently");
    case 302:
        return QByteArrayLiteral("Found");
    case 303:
        return QByteArrayLiteral("See Other");
    case 304:
        return QByteArrayLiteral("Not Modified");
    case 307:
        return QByteArrayLiteral("Temporary Redirect");
    case 308:
        return QByteArrayLiteral("Permanent Redirect");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 401:
        return QByteArrayLiteral("Unauthorized");
    case 402:
        return QByteArrayLiteral("Payment Required");
    case 403:
        return QByteArrayLiteral("Forbidden");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 405:
        return QByteArrayLiteral("Method Not Allowed");
    case 406:
        return QByteArrayLiteral("Not Acceptable");
    case 408:
        return QByteArrayLiteral("Request Timeout");
    case 409:
        return QByteArrayLiteral("Conflict");
    case 410:
        return QByteArrayLiteral("Gone");
    case 411:
        return QByteArrayLiteral("Length Required");
    case 412:
        return QByteArrayLiteral("Precondition Failed");
    case 413:
        return QByteArrayLiteral("Payload Too Large");
    case 414:
        return QByteArrayLiteral("URI Too Long");
    case 415:
        return QByteArrayLiteral("Unsupported Media Type");
    case 416:
        return QByteArrayLiteral("Range Not Satisfiable");
    case 417:
        return QByteArrayLiteral("Expectation Failed");
    case 418:
        return QByteArrayLiteral("I'm a teapot");
    case 422:
        return QByteArrayLiteral("Unprocessable Entity");
    case 423:
        return QByteArrayLiteral("Locked");
    case 425:
        return QByteArrayLiteral("Too Early");
    case 426:
        return QByteArrayLiteral("Upgrade Required");
    case 428:
        return QByteArrayLiteral("Precondition Required");
    case 429:
        return QByteArrayLiteral("Too Many Requests");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    case 451:
        return QByteArrayLiteral("Unavailable For Legal Reasons");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    case 501:
        return QByteArrayLiteral("Not Implemented");
    case 502:
        return QByteArrayLiteral("Bad Gateway");
    case 503:
        return QByteArrayLiteral("Service Unavailable");
    case 504:
        return QByteArrayLiteral("Gateway Timeout");
    case 505:
        return QByteArrayLiteral("HTTP Version Not Supported");
    default:
        return {};
    }
}

QByteArray serializeHttpResponse(const HttpResponse& response, bool headRequest, bool keepAlive,
                                 bool http10) {
    const int status = response.status;
    // HTTP gives these statuses no body, so neither body nor content-length goes out. An answer to
    // HEAD differs: it keeps the content-length of the body it leaves out.
    const bool bodyless = status < 200 || status == 204 || status == 304;
    const bool withBody = !bodyless && !headRequest;
    // An int needs at most 11 characters and a 64-bit size at most 20, so to_chars has room enough
    // in both buffers.
    char statusText[16];
    const auto statusLength = static_cast<qsizetype>(
        std::to_chars(statusText, statusText + sizeof statusText, status).ptr - statusText);
    char lengthText[24];
    const auto lengthLength = static_cast<qsizetype>(
        std::to_chars(lengthText, lengthText + sizeof lengthText, response.body.size()).ptr - lengthText);
    const QByteArray reason = httpReasonPhrase(status);
    // Close wins over the rest. HTTP/1.1 keeps a connection open by default, so nothing is said;
    // HTTP/1.0 closes by default, so staying open has to be announced.
    const std::string_view connection = !keepAlive || response.closeConnection ? "connection: close\r\n"
                                        : http10                               ? "connection: keep-alive\r\n"
                                                                               : "";
    constexpr std::string_view kVersion = "HTTP/1.1 ";
    constexpr std::string_view kLength = "content-length: ";
    constexpr std::string_view kLineEnd = "\r\n";

    // The whole message is measured first and written into one block of its size.
    qsizetype size = qsizetype(kVersion.size()) + statusLength + 1 + reason.size() + 2;
    // The status line is counted by now: 9 + 3 + 1 + 2 + 2 = 17 bytes for "200 OK". Each header
    // costs 4 bytes besides its name and value: colon, blank and CRLF.
    for (const auto& [name, value] : response.headers) {
        if (!isFramingHeader(name)) {
            size += name.size() + value.size() + 4;
        }
    }
    if (!bodyless) {
        size += qsizetype(kLength.size()) + lengthLength + 2;
    }
    size += qsizetype(connection.size()) + 2;
    if (withBody) {
        size += response.body.size();
    }
    // The block starts uninitialized and put relies on the measured size, so the writing below
    // must follow the same conditions as the measuring above. A part added to one must be added to
    // the other, or the message overruns the block or ends in stray bytes.
    QByteArray out(size, Qt::Uninitialized);
    char* at = out.data();
    const auto put = [&at](const char* data, qsizetype length) {
        std::memcpy(at, data, static_cast<size_t>(length));
        at += length;
    };
    const auto putView = [&put](std::string_view text) { put(text.data(), qsizetype(text.size())); };
    putView(kVersion);
    put(statusText, statusLength);
    *at++ = ' ';
    put(reason.constData(), reason.size());
    putView(kLineEnd);
    for (const auto& [name, value] : response.headers) {
        // Tested here too because the list can be filled without setHeader, and a second
        // content-length or connection line could contradict ours.
        if (isFramingHeader(name)) {
            continue;
        }
        put(name.constData(), name.size());
        putView(": ");
        put(value.constData(), value.size());
        putView(kLineEnd);
    }
    if (!bodyless) {
        putView(kLength);
        put(lengthText, lengthLength);
        putView(kLineEnd);
    }
    putView(connection);
    putView(kLineEnd);
    if (withBody) {
        put(response.body.constData(), response.body.size());
    }
    return out;
}

} // namespace velmora
