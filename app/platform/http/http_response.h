#pragma once
// An HTTP/1.1 answer and its wire form. Header names go out in lower case; names must be tokens
// and values may not hold line breaks or other control characters, so request data copied into
// a header can never start a header line of its own. The headers that frame the message and
// decide the connection's fate are always the layer's own.

#include <QByteArray>
#include <QList>

#include <stdexcept>
#include <utility>

namespace velmora {

class HttpHeaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers; // lower-case names, in order
    QByteArray body;
    bool closeConnection = false;

    // An answer carrying the standard headers every answer of the server has.
    static HttpResponse standard(int status);

    // Sets a header, replacing one of the same name in place. Throws HttpHeaderError for a name that
    // is not a token or a value with control characters; the framing headers are left out.
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
};

// True for the names of headers that only the layer may write (content-length, connection, ...).
bool isFramingHeader(const QByteArray& lowerName);
bool isHttpToken(const QByteArray& text);
QByteArray httpReasonPhrase(int status);

// The whole message: no body for HEAD, 1xx, 204 and 304; the length for everything else.
QByteArray serializeHttpResponse(const HttpResponse& response, bool headRequest, bool keepAlive, bool http10);

} // namespace velmora
