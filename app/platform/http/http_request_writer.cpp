/*
 * Builds the bytes of an outgoing request and checks its method and headers beforehand. Header
 * names are compared without regard to case throughout. checkHttpRequest must run first, because
 * serializeHttpRequest joins method, names and values as they are and reports no error. A method
 * or header name passes through escapeControls before it enters an error message.
 */
#include "platform/http/http_request_writer.h"

#include "platform/http/http_response.h"

namespace velmora {

namespace {

bool hasLineBreakOrNul(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// Headers the serializer leaves out when it copies the list: Host is already written by then, and
// the length is worked out from the body.
bool isOurs(const QByteArray& name) {
    return name.compare("content-length", Qt::CaseInsensitive) == 0 ||
           name.compare("transfer-encoding", Qt::CaseInsensitive) == 0 ||
           name.compare("host", Qt::CaseInsensitive) == 0;
}

QString shown(const QByteArray& bytes) {
    return escapeControls(QString::fromUtf8(bytes));
}

} // namespace

void setHttpHeader(HttpHeaderList& headers, const QByteArray& name, const QByteArray& value) {
    for (auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header = {name, value};
            return;
        }
    }
    headers.append({name, value});
}

void removeHttpHeader(HttpHeaderList& headers, const QByteArray& name) {
    headers.removeIf([&name](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Points into the list, so the result must not outlive it or a change to it. An empty value still
// gives a pointer; a missing header gives null.
const QByteArray* findHttpHeader(const HttpHeaderList& headers, const QByteArray& name) {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            return &header.second;
        }
    }
    return nullptr;
}

std::optional<QString> checkHttpRequest(const HttpClientRequest& request) {
    if (!isHttpToken(request.method)) {
        return QStringLiteral("Недопустимый метод запроса «%1»").arg(shown(request.method));
    }
    for (const auto& [name, value] : request.headers) {
        if (!isHttpToken(name)) {
            return QStringLiteral("Недопустимое имя заголовка «%1»").arg(shown(name));
        }
        // The value itself stays out of the message: it may be a secret.
        if (hasLineBreakOrNul(value)) {
            return QStringLiteral("Недопустимый символ в значении заголовка «%1»").arg(shown(name));
        }
    }
    return std::nullopt;
}

QByteArray serializeHttpRequest(const HttpClientRequest& request, const QByteArray& userAgent) {
    const QByteArray* host = findHttpHeader(request.headers, "host");
    QByteArray out;
    out.reserve(256 + request.body.size());
    out += request.method + ' ' + request.url.target +
           " HTTP/1.1\r\nHost: " + (host ? *host : request.url.hostHeader()) + "\r\n";
    for (const auto& [name, value] : request.headers) {
        if (!isOurs(name)) {
            out += name + ": " + value + "\r\n";
        }
    }
    if (!findHttpHeader(request.headers, "user-agent")) {
        out += "User-Agent: " + userAgent + "\r\n";
    }
    const bool carriesBody = request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    // An empty POST sends "Content-Length: 0", which tells the server that no body follows; an
    // empty GET without a content type sends no length.
    if (!request.body.isEmpty() || carriesBody || findHttpHeader(request.headers, "content-type")) {
        out += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    }
    out += "\r\n";
    out += request.body;
    return out;
}

QString escapeControls(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // CR, LF and NUL are below 0x20 as well, so they must be tested before the range to get
        // their own forms; 0x1B, for one, becomes \x1b.
        if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == QChar(0)) {
            out += QLatin1String("\\0");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace velmora
