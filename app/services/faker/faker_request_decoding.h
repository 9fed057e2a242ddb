#pragma once
// From an HTTP request to the engine's view of it: the path and query of the target, the
// headers, and the body decoded by its media type (JSON, form fields or text).

#include "platform/http/http_request_parser.h"
#include "services/faker/faker_context.h"

#include <QByteArray>

namespace velmora {

// Deeper JSON bodies are refused: every later step walks values recursively.
inline constexpr int kFakerBodyJsonDepth = 128;

// Percent-decodes text whose escapes are UTF-8 ("+" is a blank when plusIsBlank). Fails on an
// escape that is not "%" and two hexadecimal digits, or bytes that are not UTF-8.
struct PercentDecoded {
    enum class Failure : quint8 { none, badEscape, notUtf8 };
    QString text;
    Failure failure = Failure::none;
};
PercentDecoded decodePercentUtf8(QByteArrayView raw, bool plusIsBlank);

// Query-string rules: "&"-separated, "+" is a blank, escapes are UTF-8, a later name wins, a part
// without "=" has the empty value. Throws FakerBadRequestError for escapes that are not UTF-8.
OrderedStringMap decodeQueryString(QByteArrayView query);

// How a JSON body is read: by the fast reader where it reads the body as the tree reader does
// (faker_json_body.h), or by the tree reader of platform/json alone. Both give the same answers.
enum class FakerJsonReader : quint8 { fast, tree };

// The body: none when blank, JSON when the media type says so or the text starts with "{" or
// "[" (a text when it does not parse), form fields, or the text; bad UTF-8 is replaced. Throws
// FakerEngineError for JSON nested deeper than kFakerBodyJsonDepth, FakerBadRequestError for form
// fields whose escapes are not UTF-8.
FakerValue decodeRequestBody(const QByteArray& bytes, const QByteArray& contentType,
                             FakerJsonReader reader = FakerJsonReader::fast);

// Throws FakerBadRequestError when the query or a form body cannot be decoded.
FakerRequestData fakerRequestData(const HttpRequest& request, const QByteArray& peerAddress);

// The path of a request target, still percent-encoded: no query, no fragment, no scheme or host.
QByteArray targetPath(const QByteArray& target);

} // namespace velmora
