#pragma once
// The fast reader of JSON request bodies: simdjson's DOM parser reads a body in one pass into a
// document that is kept for the request, with no allocation per value; parsers and documents are
// reused from request to request. It answers only where it reads a body as the tree reader of
// platform/json does, and steps aside everywhere else, so a body reads the same either way.

#include "services/faker/faker_value.h"

#include <functional>
#include <optional>
#include <string_view>

namespace velmora {

// The body as a value of its own document; none when the tree reader is to read it: a text that
// is no JSON or no valid UTF-8, one that starts with a byte order mark, nesting deeper than
// maxDepth, a name repeated in an object (the tree keeps its first place and its last value),
// integers past 64 bits (the tree reads them as reals).
std::optional<FakerValue> readFastJsonBody(std::string_view utf8, int maxDepth);

// What FakerValue reads of a value of a body document.
namespace faker_body {

bool boolean(const FakerBodyNode& node);
qint64 integer(const FakerBodyNode& node);
quint64 bigInteger(const FakerBodyNode& node);
double real(const FakerBodyNode& node);
std::string_view text(const FakerBodyNode& node);
size_t size(const FakerBodyNode& node); // elements of a list, members of a map
std::optional<FakerBodyNode> member(const FakerBodyNode& node, std::string_view name);
std::optional<FakerBodyNode> element(const FakerBodyNode& node, size_t index);
void forEachElement(const FakerBodyNode& node, const std::function<void(const FakerValue&)>& visit);
// The value as the tree reader gives it: non-negative integers unsigned, as the library has them.
Json toJson(const FakerBodyNode& node);

} // namespace faker_body

} // namespace velmora
