#pragma once
// The mock server's HTTP answers: the engine's result with the cross-origin headers, and the
// server's own 400, 413, 500 and 503 answers.

#include "platform/http/http_request_parser.h"
#include "platform/http/http_response.h"
#include "services/faker/faker_engine.h"

namespace velmora {

inline constexpr qint64 kFakerBodyLimit = 1024 * 1024;

// The cross-origin headers; a preflight's requested headers are echoed, since "*" does not cover
// Authorization.
void writeFakerCors(HttpResponse& response, const HttpRequest& request);

HttpResponse fakerUnavailableAnswer();
HttpResponse fakerTooLargeAnswer(const HttpRequest& request);
HttpResponse fakerFailureAnswer(const HttpRequest& request, const QString& text);
// A request target the engine cannot read (a path segment that is not UTF-8, a broken escape).
HttpResponse fakerBadRequestAnswer(const HttpRequest& request, const QString& text);

// The answer for an engine result. Throws HttpHeaderError for a header that cannot be written and
// FakerEngineError for a status outside 200-599.
HttpResponse fakerAnswerFor(const FakerEngineResult& result, const HttpRequest& request);

} // namespace velmora
