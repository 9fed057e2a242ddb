/*
 * Turns a stream of bytes into requests, one at a time, by driving http_parser, whose callbacks
 * fill m_request and record where to stop. feed runs the library over the new bytes, then settles
 * the outcome from m_status, the chunk ends and the library's error code, in that order. After a
 * head, resume lets the body be read; after a whole message, takeRequest hands it over and frees
 * the parser for the next. Positions are offsets in the whole stream, since a value or a chunk end
 * can be split between two feeds.
 */
#include "platform/http/http_request_parser.h"

#include <http_parser.h>

namespace velmora {

namespace {

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

const QByteArray kBadChunkText = "Тело запроса неверно разбито на части";
const QByteArray kBadCodingText = "Кодирование передачи тела запроса не поддерживается";

// Every "%" of the target must start an escape of two hexadecimal digits.
bool escapesAreValid(const QByteArray& target) {
    for (qsizetype i = 0; i < target.size(); ++i) {
        // The length test comes first, so digits are read only where both exist: in "/a%2" the "%"
        // is at 2 and the size is 4, so 2 + 2 >= 4 refuses it.
        if (target[i] == '%' && (i + 2 >= target.size() || !isHex(target[i + 1]) || !isHex(target[i + 2]))) {
            return false;
        }
    }
    return true;
}

// "chunked" alone: any other coding (gzip, a list ending in chunked) would need decoding we do
// not do, and reading such a body as plain chunks gives the handler wrong bytes.
bool codingIsChunkedOnly(const HttpRequest& r) {
    const auto coding = r.header("transfer-encoding");
    return !coding || coding->trimmed().compare("chunked", Qt::CaseInsensitive) == 0;
}

} // namespace

// Walks the list in order and joins the matches, so "a" and "b" in two fields give "a, b". A field
// with an empty value yields an empty array, not nullopt, which tells it from an absent one.
std::optional<QByteArray> HttpRequest::header(const QByteArray& name) const {
    std::optional<QByteArray> out;
    for (const auto& [k, v] : headers) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) {
            out = out ? *out + ", " + v : v;
        }
    }
    return out;
}

struct HttpRequestParser::Impl {
    http_parser parser{};
    http_parser_settings settings{};
};

// The functions http_parser calls during feed; they reach the parser object through p->data. One
// that refuses sets m_status before it returns -1, because the library reports just that a
// callback failed, not why.
struct HttpRequestParser::Callbacks {
    static HttpRequestParser& self(http_parser* p) { return *static_cast<HttpRequestParser*>(p->data); }

    // Clears what belongs to one message. m_offset stays, as it counts through the whole stream
    // and pipelined requests share it.
    static int onMessageBegin(http_parser* p) {
        HttpRequestParser& s = self(p);
        s.m_request = HttpRequest{};
        s.m_inMessage = true;
        s.m_headerBytes = 0;
        s.m_lastWasValue = false;
        s.m_folding = false;
        s.m_headDone = false;
        s.m_chunkEnds.clear();
        return 0;
    }

    static int onUrl(http_parser* p, const char* at, size_t length) {
        HttpRequestParser& s = self(p);
        s.m_request.target.append(at, static_cast<qsizetype>(length));
        if (s.m_request.target.size() > s.m_limits.maxTargetBytes) {
            s.fail(414, "URI Too Long");
            return -1;
        }
        return 0;
    }

    // Counts name and value bytes as delivered, blanks of folds included, but not colons or line
    // ends. With maxHeaders at 200, the first piece of the 201st name ends the request with 431.
    static bool countHeader(HttpRequestParser& s, size_t length) {
        s.m_headerBytes += static_cast<qsizetype>(length);
        if (s.m_headerBytes > s.m_limits.maxHeaderBytes ||
            s.m_request.headers.size() > s.m_limits.maxHeaders) {
            s.fail(431, "Request Header Fields Too Large");
            return false;
        }
        return true;
    }

    static int onHeaderField(http_parser* p, const char* at, size_t length) {
        HttpRequestParser& s = self(p);
        if (s.m_lastWasValue || s.m_request.headers.isEmpty()) {
            s.m_request.headers.append(std::pair<QByteArray, QByteArray>());
        }
        s.m_lastWasValue = false;
        s.m_folding = false;
        s.m_request.headers.last().first.append(at, static_cast<qsizetype>(length));
        return countHeader(s, length) ? 0 : -1;
    }

    static int onHeaderValue(http_parser* p, const char* at, size_t length) {
        HttpRequestParser& s = self(p);
        // The parser takes a folded line (CRLF, then blanks) as more of the value and hands its
        // bytes on from the blanks: the fold with its blanks stands for one blank. A piece that
        // goes on where the last one ended is no fold.
        const qint64 start = s.m_offset + (at - s.m_feedData);
        const auto size = static_cast<qsizetype>(length);
        QByteArray& value = s.m_request.headers.last().second;
        // Take "a", CRLF, two blanks and "b", with "a" at offset 10: m_valueEnd is 11 and the next
        // piece starts at 13, so it is a fold and the value becomes "a b".
        if (s.m_lastWasValue && size > 0 && start != s.m_valueEnd) {
            s.m_folding = true;
        }
        qsizetype skip = 0;
        if (s.m_folding) {
            while (skip < size && (at[skip] == ' ' || at[skip] == '\t')) {
                ++skip;
            }
            // A piece of blanks alone adds nothing and leaves m_folding set, so blanks at the
            // start of the next feed are skipped as well.
            if (skip < size) {
                value.append(' ');
                s.m_folding = false;
            }
        }
        s.m_lastWasValue = true;
        value.append(at + skip, size - skip);
        if (size > 0) {
            s.m_valueEnd = start + size;
        }
        return countHeader(s, length) ? 0 : -1;
    }

    // The head as the parser read it; also taken when the parser refuses the head's transfer
    // coding before this callback could run.
    static void takeHead(http_parser* p, HttpRequestParser& s) {
        HttpRequest& r = s.m_request;
        r.method = http_method_str(static_cast<http_method>(p->method));
        r.versionMajor = p->http_major;
        r.versionMinor = p->http_minor;
        r.chunked = (p->flags & F_CHUNKED) != 0;
        // Without the flag content_length holds no declared length. It must be copied now, because
        // the library counts it down as the body arrives.
        if ((p->flags & F_CONTENTLENGTH) != 0) {
            r.contentLength = p->content_length;
        }
        r.keepAlive = http_should_keep_alive(p) != 0;
        for (auto& [name, value] : r.headers) {
            value = value.trimmed();
        }
        s.m_headDone = true;
    }

    static int onHeadersComplete(http_parser* p) {
        HttpRequestParser& s = self(p);
        takeHead(p, s);
        HttpRequest& r = s.m_request;
        if (r.versionMajor != 1) {
            s.fail(505, "HTTP Version Not Supported");
            return -1;
        }
        if (!escapesAreValid(r.target)) {
            s.fail(400, "Bad Request");
            return -1;
        }
        const auto expect = r.header("expect");
        r.expectContinue =
            r.versionMinor >= 1 && expect && expect->compare("100-continue", Qt::CaseInsensitive) == 0;
        if (!codingIsChunkedOnly(r)) {
            s.failBody(kBadCodingText);
            return -1;
        }
        // A declared length over the limit is refused before any body byte is read; one equal to
        // it passes. Chunked bodies declare none and are measured in onBody.
        if (r.contentLength && *r.contentLength > static_cast<quint64>(s.m_limits.maxBodyBytes)) {
            r.bodyTooLarge = true;
            s.m_status = Status::BodyTooLarge;
            return -1;
        }
        s.m_status = Status::HeadComplete;
        http_parser_pause(p, 1);
        return 0;
    }

    static int onBody(http_parser* p, const char* at, size_t length) {
        HttpRequestParser& s = self(p);
        // Tested before the append, so the body never grows past the limit: with 1048576 allowed
        // and 1000000 held, a piece of 50000 is refused and the held bytes are dropped.
        if (s.m_request.body.size() + static_cast<qint64>(length) > s.m_limits.maxBodyBytes) {
            s.m_request.body.clear();
            s.m_request.bodyTooLarge = true;
            s.m_status = Status::BodyTooLarge;
            return -1;
        }
        s.m_request.body.append(at, static_cast<qsizetype>(length));
        // The chunk is complete: its CRLF must follow at once (the parser itself lets any two
        // bytes pass there).
        if ((p->flags & F_CHUNKED) != 0 && p->content_length == 0) {
            s.m_chunkEnds.append(s.m_offset + (at - s.m_feedData) + static_cast<qint64>(length));
        }
        return 0;
    }

    static int onMessageComplete(http_parser* p) {
        HttpRequestParser& s = self(p);
        s.m_request.keepAlive = http_should_keep_alive(p) != 0;
        s.m_status = Status::MessageComplete;
        s.m_inMessage = false;
        // Without the pause the library would go straight on to a pipelined request, and
        // onMessageBegin would wipe this one before takeRequest.
        http_parser_pause(p, 1);
        return 0;
    }
};

HttpRequestParser::HttpRequestParser(HttpRequestLimits limits)
    : m_limits(limits), m_impl(std::make_unique<Impl>()) {
    http_parser_init(&m_impl->parser, HTTP_REQUEST);
    m_impl->parser.data = this;
    http_parser_settings& s = m_impl->settings;
    http_parser_settings_init(&s);
    s.on_message_begin = &Callbacks::onMessageBegin;
    s.on_url = &Callbacks::onUrl;
    s.on_header_field = &Callbacks::onHeaderField;
    s.on_header_value = &Callbacks::onHeaderValue;
    s.on_headers_complete = &Callbacks::onHeadersComplete;
    s.on_body = &Callbacks::onBody;
    s.on_message_complete = &Callbacks::onMessageComplete;
}

HttpRequestParser::~HttpRequestParser() = default;

void HttpRequestParser::fail(int status, QByteArray text) {
    m_status = Status::Error;
    m_errorStatus = status;
    m_errorText = std::move(text);
}

void HttpRequestParser::failBody(QByteArray text) {
    m_status = Status::BodyFailed;
    m_request.bodyError = std::move(text);
    m_request.body.clear();
}

// Works through the offsets noted by onBody, and must run before feed moves m_offset on. For "5",
// CRLF, "hello" fed from offset 0 the body starts at 3, so CR must stand at 8 and LF at 9. If that
// feed ended after the CR, the entry stays; in the next feed m_offset is 9, cr is -1, and just
// data[0] is checked for LF.
bool HttpRequestParser::chunkEndsAreSound(const char* data, qsizetype used) {
    while (!m_chunkEnds.isEmpty()) {
        const qint64 cr = m_chunkEnds.first() - m_offset;
        if (cr >= 0 && cr < used && data[cr] != '\r') {
            return false;
        }
        if (cr + 1 >= 0 && cr + 1 < used && data[cr + 1] != '\n') {
            return false;
        }
        if (cr + 1 >= used) {
            break; // the rest comes with the next bytes
        }
        m_chunkEnds.removeFirst();
    }
    return true;
}

qsizetype HttpRequestParser::feed(const char* data, qsizetype size) {
    // Reads nothing until resume or takeRequest has cleared a stop. An empty input is kept from
    // the library, which takes a length of zero as the end of the stream.
    if (m_status != Status::NeedMore || size <= 0) {
        return 0;
    }
    http_parser& p = m_impl->parser;
    m_feedData = data;
    const size_t used = http_parser_execute(&p, &m_impl->settings, data, static_cast<size_t>(size));
    const auto err = HTTP_PARSER_ERRNO(&p);
    const bool framed = chunkEndsAreSound(data, static_cast<qsizetype>(used));
    m_offset += static_cast<qint64>(used);
    // A refusal by a callback goes first: its error code would otherwise end in a general 400 or a
    // chunk error and replace the status already set.
    if (m_status == Status::BodyTooLarge || m_status == Status::BodyFailed || m_status == Status::Error) {
        return static_cast<qsizetype>(used);
    }
    if (!framed) {
        failBody(kBadChunkText);
        return static_cast<qsizetype>(used);
    }
    if (err == HPE_PAUSED || err == HPE_OK) {
        return static_cast<qsizetype>(used);
    }
    if (err == HPE_INVALID_TRANSFER_ENCODING) {
        // Refused by the parser before the head reached us: the head is whole all the same.
        Callbacks::takeHead(&p, *this);
        failBody(kBadCodingText);
        return static_cast<qsizetype>(used);
    }
    if (m_headDone && err == HPE_INVALID_CONTENT_LENGTH) {
        // A chunk size past 64 bits: no body could ever be that long, so the request itself is bad.
        fail(400, "Bad Request");
        return static_cast<qsizetype>(used);
    }
    if (m_headDone) {
        failBody(kBadChunkText); // the only framing errors a body can have
        return static_cast<qsizetype>(used);
    }
    switch (err) {
    case HPE_HEADER_OVERFLOW:
        fail(431, "Request Header Fields Too Large");
        break;
    case HPE_INVALID_METHOD:
        fail(501, "Not Implemented");
        break;
    case HPE_INVALID_VERSION:
        fail(505, "HTTP Version Not Supported");
        break;
    default:
        fail(400, "Bad Request");
    }
    return static_cast<qsizetype>(used);
}

void HttpRequestParser::resume() {
    // The test keeps the call away from a parser stopped by an error, which http_parser_pause does
    // not accept.
    if (m_status == Status::HeadComplete) {
        m_status = Status::NeedMore;
        http_parser_pause(&m_impl->parser, 0);
    }
}

// Leaves an empty request behind. After a complete message it also lets the next one start; after
// a failure the head is handed out but the status stays, so feed keeps returning 0.
HttpRequest HttpRequestParser::takeRequest() {
    HttpRequest out = std::move(m_request);
    m_request = HttpRequest{};
    if (m_status == Status::MessageComplete) {
        m_status = Status::NeedMore;
        http_parser_pause(&m_impl->parser, 0);
    }
    return out;
}

} // namespace velmora
