#pragma once
// The JSON reader's own pass over a text (used by json.cpp only).

#include "platform/json/json.h"
#include "platform/json/json_utf8.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace velmora::json_detail {

// Reads a whole text into out in one pass. False when the text is refused (invalid, or nested
// deeper than maxDepth): the caller then asks the library's lexer for the reason, so that every
// message stays the library's own. Accepts exactly what the library accepts, reads every value
// as it does (a name met again keeps its first position and takes the last value; integers past
// 64 bits become reals), and builds each container once, from its finished members.
// With each, the items of a top-level array go to it as they complete, and the array stays empty.
// With loneSurrogatesReplaced, the escape of a surrogate that is not half of a pair reads as U+FFFD.
bool readJson(std::string_view text, size_t maxDepth, Json& out,
              const std::function<void(Json&&)>* each = nullptr, JsonPartTaker* taker = nullptr,
              bool loneSurrogatesReplaced = false);

// The length of the well-formed UTF-8 sequence at s[i] (lead byte 0x80 or above), or 0.
size_t utf8SequenceLength(std::string_view s, size_t i);

} // namespace velmora::json_detail
