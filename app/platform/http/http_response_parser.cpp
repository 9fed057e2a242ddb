/*
 * Turns the bytes of one HTTP/1.x answer into a head and body by driving the callback-based
 * http_parser library. feed() hands each read to http_parser_execute(), which calls the static
 * functions of Callbacks; these find their object through the parser's data pointer and fill
 * m_head, then the body. m_state steers them: headers are gathered only in Head, and Complete and
 * Error are final, so an object serves a single answer. When the peer closes, finish() decides
 * whether the answer was whole.
 */
#include "platform/http/http_response_parser.h"

#include <http_parser.h>

namespace velmora {

namespace {

// What broke, in the user's words; the library's descriptions are English.
QString problemText(http_errno err) {
    switch (err) {
    case HPE_INVALID_VERSION:
        return QStringLiteral("неверная версия протокола");
    case HPE_INVALID_STATUS:
        return QStringLiteral("неверный код ответа");
    case HPE_LF_EXPECTED:
    case HPE_STRICT:
        return QStringLiteral("неверный конец строки");
    case HPE_INVALID_HEADER_TOKEN:
        return QStringLiteral("недопустимый символ в заголовке");
    case HPE_INVALID_CONTENT_LENGTH:
        return QStringLiteral("неверная длина тела");
    case HPE_UNEXPECTED_CONTENT_LENGTH:
        return QStringLiteral("длина тела указана вместе с передачей частями");
    case HPE_INVALID_CHUNK_SIZE:
        return QStringLiteral("неверный размер части тела");
    case HPE_INVALID_TRANSFER_ENCODING:
        return QStringLiteral("неверный способ передачи тела");
    case HPE_INVALID_CONSTANT:
        return QStringLiteral("это не ответ HTTP");
    case HPE_INVALID_EOF_STATE:
    case HPE_CLOSED_CONNECTION:
        return QStringLiteral("данные после конца ответа");
    default:
        return QStringLiteral("сбой разбора");
    }
}

} // namespace

// Compares names exactly, so the caller must pass lower case. The flag, not the emptiness of out,
// decides on the separator: an empty value followed by "a" gives ", a".
QByteArray HttpResponseHead::value(const QByteArray& lowerName) const {
    QByteArray out;
    bool first = true;
    for (const auto& [name, v] : headers) {
        if (name == lowerName) {
            if (!first) {
                out += ", ";
            }
            out += v;
            first = false;
        }
    }
    return out;
}

// Tells a header sent with an empty value from an absent one, which value() cannot.
bool HttpResponseHead::has(const QByteArray& lowerName) const {
    for (const auto& header : headers) {
        if (header.first == lowerName) {
            return true;
        }
    }
    return false;
}

struct HttpResponseParser::Impl {
    http_parser parser{};
    http_parser_settings settings{};
};

// Nested so that plain functions, which the C library needs, can reach the private members. A
// non-zero return stops parsing with an error, except the 1 from onHeadersComplete.
struct HttpResponseParser::Callbacks {
    static HttpResponseParser& self(http_parser* p) { return *static_cast<HttpResponseParser*>(p->data); }

    // Runs for interim answers too, so their headers never leak into the final head. The count of
    // interim answers is deliberately not reset here.
    static int onMessageBegin(http_parser* p) {
        HttpResponseParser& s = self(p);
        s.m_head = HttpResponseHead{};
        s.m_inMessage = true;
        s.m_lastWasValue = false;
        return 0;
    }

    static int onStatus(http_parser* p, const char* at, size_t length) {
        self(p).m_head.reason.append(at, static_cast<qsizetype>(length));
        return 0;
    }

    static int onHeaderField(http_parser* p, const char* at, size_t length) {
        HttpResponseParser& s = self(p);
        if (s.m_state != State::Head) {
            return 0; // trailers of a chunked body: not part of the head we reported
        }
        // The library may deliver a name in pieces when a read ends inside it: "Con" and then
        // "tent-Type" must become one name. A new pair starts only after a value, or for the first
        // header.
        if (s.m_lastWasValue || s.m_head.headers.isEmpty()) {
            s.m_head.headers.append(std::pair<QByteArray, QByteArray>());
        }
        s.m_lastWasValue = false;
        s.m_head.headers.last().first.append(at, static_cast<qsizetype>(length));
        return 0;
    }

    static int onHeaderValue(http_parser* p, const char* at, size_t length) {
        HttpResponseParser& s = self(p);
        if (s.m_state != State::Head) {
            return 0;
        }
        s.m_lastWasValue = true;
        s.m_head.headers.last().second.append(at, static_cast<qsizetype>(length));
        return 0;
    }

    // Returning 1 tells the parser that this message has no body.
    static int onHeadersComplete(http_parser* p) {
        HttpResponseParser& s = self(p);
        HttpResponseHead& h = s.m_head;
        h.status = static_cast<int>(p->status_code);
        h.versionMinor = p->http_minor;
        // Done only now, as names and values are whole only once the head has ended.
        for (auto& [name, value] : h.headers) {
            name = name.toLower();
            value = value.trimmed();
        }
        if (p->http_major != 1) {
            s.fail(QStringLiteral("Неподдерживаемая версия HTTP в ответе сервера"));
            return -1;
        }
        // Must come before the test for interim answers, which would otherwise skip a 101 as one
        // of them.
        if (h.status == 101) {
            s.fail(QStringLiteral("Сервер сменил протокол (101), хотя его об этом не просили"));
            return -1;
        }
        if (h.status < 200) {
            // An interim answer: the final one follows. A peer that sends nothing else must not
            // keep the client parsing them for ever.
            if (++s.m_interimAnswers > kMaxInterimAnswers) {
                s.fail(QStringLiteral("Сервер прислал больше %1 промежуточных ответов (1xx)")
                           .arg(kMaxInterimAnswers));
                return -1;
            }
            // m_state stays Head, so the headers of the next message are gathered as well.
            return 1;
        }
        s.m_state = State::Body;
        return s.m_headRequest || h.status == 204 || h.status == 304 ? 1 : 0;
    }

    static int onBody(http_parser* p, const char* at, size_t length) {
        HttpResponseParser& s = self(p);
        const auto size = static_cast<qsizetype>(length);
        if (s.m_piecesOnly) {
            // Only a view into the caller's buffer, hence valid no longer than those bytes.
            s.m_pieces.append(QByteArrayView(at, size));
            return 0;
        }
        // Shares the caller's array only if nothing is gathered yet and this piece spans the whole
        // read. A read that also holds the end of the head or chunk framing is appended by copy.
        if (s.m_body.isEmpty() && s.m_feeding && at == s.m_feeding->constData() &&
            size == s.m_feeding->size()) {
            s.m_body = *s.m_feeding; // shared: large answers are mostly reads that are body alone
        } else {
            s.m_body.append(at, size);
        }
        return 0;
    }

    static int onMessageComplete(http_parser* p) {
        HttpResponseParser& s = self(p);
        s.m_inMessage = false;
        if (s.m_state == State::Head) {
            return 0; // the end of an interim answer
        }
        s.m_state = State::Complete;
        s.m_keepAlive = http_should_keep_alive(p) != 0;
        // Pausing makes http_parser_execute() return at the end of the message, so the count from
        // feed() shows where surplus bytes begin.
        http_parser_pause(p, 1);
        return 0;
    }
};

HttpResponseParser::HttpResponseParser(bool headRequest)
    : m_impl(std::make_unique<Impl>()), m_headRequest(headRequest) {
    http_parser_init(&m_impl->parser, HTTP_RESPONSE);
    // The library keeps this raw pointer, so the object must stay at its address.
    m_impl->parser.data = this;
    http_parser_settings& s = m_impl->settings;
    http_parser_settings_init(&s);
    s.on_message_begin = &Callbacks::onMessageBegin;
    s.on_status = &Callbacks::onStatus;
    s.on_header_field = &Callbacks::onHeaderField;
    s.on_header_value = &Callbacks::onHeaderValue;
    s.on_headers_complete = &Callbacks::onHeadersComplete;
    s.on_body = &Callbacks::onBody;
    s.on_message_complete = &Callbacks::onMessageComplete;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpResponseParser::~HttpResponseParser() = default;

void HttpResponseParser::fail(QString text) {
    m_state = State::Error;
    m_errorText = std::move(text);
}

qsizetype HttpResponseParser::feed(const char* data, qsizetype size) {
    m_pieces.clear();
    // An empty read must not get through: the library takes length zero as the end of the stream.
    if (m_state == State::Complete || m_state == State::Error || size <= 0) {
        return 0;
    }
    m_receivedAny = true;
    http_parser& p = m_impl->parser;
    const size_t used = http_parser_execute(&p, &m_impl->settings, data, static_cast<size_t>(size));
    const auto err = HTTP_PARSER_ERRNO(&p);
    // A pause is the normal end of an answer. If a callback has already called fail(), its more
    // exact text is kept.
    if (err != HPE_OK && err != HPE_PAUSED && m_state != State::Error) {
        fail(err == HPE_HEADER_OVERFLOW ? QStringLiteral("Заголовки ответа сервера слишком велики")
                                        : QStringLiteral("Некорректный ответ сервера: ") + problemText(err));
    }
    return static_cast<qsizetype>(used);
}

qsizetype HttpResponseParser::feed(const QByteArray& bytes) {
    // Set only during this call; with the pointer-and-size overload it stays null and onBody
    // copies.
    m_feeding = &bytes;
    const qsizetype used = feed(bytes.constData(), bytes.size());
    m_feeding = nullptr;
    return used;
}

void HttpResponseParser::finish() {
    m_pieces.clear();
    if (m_state == State::Complete || m_state == State::Error) {
        return;
    }
    // An empty read tells the parser about the close: a body that runs to the close ends here.
    http_parser_execute(&m_impl->parser, &m_impl->settings, nullptr, 0);
    // With a declared length of 10 and only 4 bytes received, the state is still Body and the
    // answer fails. Without a length, the empty read has just run onMessageComplete and the state
    // is Complete.
    if (m_state != State::Complete) {
        fail(m_receivedAny ? QStringLiteral("Соединение закрылось до конца ответа")
                           : QStringLiteral("Сервер закрыл соединение, не ответив"));
    }
}

QByteArray HttpResponseParser::takeBody() {
    // Leaving m_body empty also lets the next read that is all body be shared again.
    return std::exchange(m_body, QByteArray());
}

} // namespace velmora
