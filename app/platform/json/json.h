#pragma once
// The JSON value type, a reader that refuses hostile nesting, and our own writer. The writer is
// the one every text that users, files or peers read goes through: members in insertion order,
// non-ASCII left as it is, and numbers in the ECMAScript text form with ".0" after whole reals.

#include <nlohmann/json.hpp>

#include <QString>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

using Json = nlohmann::ordered_json;

class JsonParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JsonWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kDefaultJsonMaxDepth = 512;

// Parses a whole text. Throws JsonParseError on invalid input or nesting deeper than maxDepth.
Json parseJson(std::string_view text, int maxDepth = kDefaultJsonMaxDepth);
Json parseJson(const QString& text, int maxDepth = kDefaultJsonMaxDepth);
std::optional<Json> tryParseJson(std::string_view text, int maxDepth = kDefaultJsonMaxDepth);
std::optional<Json> tryParseJson(const QString& text, int maxDepth = kDefaultJsonMaxDepth);

enum class JsonStyle {
    Compact,   // no white space
    Indented,  // two spaces, ": " between name and value
    Canonical, // compact, members of every object ordered by the UTF-16 code units of their names
};

// Throws JsonWriteError for NaN and infinities. Invalid UTF-8 in texts is written as U+FFFD.
std::string writeJson(const Json& value, JsonStyle style = JsonStyle::Compact);
QString writeJsonQ(const Json& value, JsonStyle style = JsonStyle::Compact);

// The ECMAScript text of a double ("1e+21", "0.000001", "1e-7", "-0"), without the ".0" rule.
std::string jsNumberText(double value);
// The text form of a real in our files: jsNumberText plus ".0" after a whole value ("2.0", "-0.0").
std::string realText(double value);

// The member of an object; nullptr when the value is no object or has no such member.
const Json* jsonMember(const Json& object, const char* key);
// The same, with a null member counted as absent.
const Json* jsonPresentMember(const Json& object, const char* key);

// A JSON string's text as QString; other values give an empty text.
QString jsonString(const Json& value);
Json jsonFrom(const QString& text);

} // namespace velmora
