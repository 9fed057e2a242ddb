#pragma once
// The fast reader of JSON request bodies: simdjson's DOM parser reads a body in one pass, and the
// value is filled from it into one document of its own, with no allocation per value; the
// parser is reused from request to request. It answers only where it reads a body as the tree
// reader of platform/json does, and steps aside everywhere else, so a body reads the same either way.

#include "services/faker/faker_value.h"

#include <optional>
#include <string_view>

namespace velmora {

// The body as a value; none when the tree reader is to read it: a text that
// is no JSON or no valid UTF-8, one that starts with a byte order mark, nesting deeper than
// maxDepth, a name repeated in an object (the tree keeps its first place and its last value),
// integers past 64 bits (the tree reads them as reals).
std::optional<FakerValue> readFastJsonBody(std::string_view utf8, int maxDepth);

} // namespace velmora
