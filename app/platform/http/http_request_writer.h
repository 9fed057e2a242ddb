#pragma once
// An outgoing HTTP/1.1 request and its bytes on the wire. Nothing that could end the request line
// or a header early goes out: a method or header name must be a token and a header value must
// hold no CR, LF or NUL; the check names the field instead.

#include "platform/http/http_url.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace velmora {

using HttpHeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct HttpClientRequest {
    QByteArray method = "GET";
    HttpUrl url;
    HttpHeaderList headers; // in order; set through setHttpHeader, so names differ ignoring case
    QByteArray body;
};

// Sets a header, replacing one of the same name in any letter case: the new spelling and value
// take the earlier one's place.
void setHttpHeader(HttpHeaderList& headers, const QByteArray& name, const QByteArray& value);
void removeHttpHeader(HttpHeaderList& headers, const QByteArray& name);
const QByteArray* findHttpHeader(const HttpHeaderList& headers, const QByteArray& name);

// Why the request cannot go out as it stands; none when it can.
std::optional<QString> checkHttpRequest(const HttpClientRequest& request);

// The request line, Host (the request's own Host header when it has one), the headers in order,
// User-Agent unless the request sets one, and Content-Length when there is a body, a content
// type, or a method that carries a body. A Content-Length or Transfer-Encoding of the request
// is replaced by ours. Call checkHttpRequest first.
QByteArray serializeHttpRequest(const HttpClientRequest& request, const QByteArray& userAgent);

// A text for an error message with control characters shown as \r, \n, \0 or \xHH.
QString escapeControls(const QString& text);

} // namespace velmora
