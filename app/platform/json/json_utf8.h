#pragma once
// The reader and the writer for texts of many megabytes, and a reader for callers with a reading
// of their own to fall back on, kept apart from json.h so that only the code that needs them sees
// them.

#include "platform/json/json.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <string_view>

namespace velmora {

// Reads a text that holds a list of many large items: each item of the top-level array is handed
// to each as soon as it is complete and the array itself stays empty, so that the whole tree is
// never held at once (any other top-level value is returned whole). None when the text is
// refused; the items handed over before the problem was found are then to be dropped.
std::optional<Json> tryParseJsonItems(std::string_view text, const std::function<void(Json&&)>& each,
                                      int maxDepth = kDefaultJsonMaxDepth);

// tryParseJson without the reason for a refusal: a text it refuses costs no second pass, for a
// caller that then reads the text its own way.
std::optional<Json> tryParseJsonOnce(std::string_view text, int maxDepth = kDefaultJsonMaxDepth);

// writeJson's text in a byte array, for files and streams (no copy on the way).
QByteArray writeJsonUtf8(const Json& value, JsonStyle style = JsonStyle::Compact);

} // namespace velmora
