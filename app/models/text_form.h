#pragma once
// The two ways a JSON value is taken as text. The text form (the log console's content, the
// members that records and the mock engine take as text): texts bare, numbers as a script runtime
// writes them (whole reals keep ".0"), arrays and objects without quotation marks. And the text or
// JSON of a value (the documentation model's text members, the sync service's records).

#include "platform/errors/user_text_error.h"
#include "platform/json/json.h"

#include <QString>

#include <optional>
#include <string>

namespace velmora {

// A record's JSON member had a kind the record cannot take (for example a numeric "module"); the
// user reads what was wrong with the data.
class JsonTypeError : public UserTextError {
public:
    explicit JsonTypeError(const std::string& text) : UserTextError(QString::fromStdString(text)) {}
};

QString textFormOf(const Json& value);

// A text as it is, null as the empty text, anything else as its compact JSON ("5.0", "true",
// "[1,2]").
QString textOrJson(const Json& value);

// Null and absent both give none; any other value gives its text form.
std::optional<QString> optionalTextForm(const Json& object, const char* key);

// Null and absent give none; a text gives itself; anything else throws JsonTypeError.
std::optional<QString> optionalText(const Json& object, const char* key);

// A JSON number counts as an integer only when it has no fraction or exponent and fits in a
// signed 64-bit integer; larger unsigned values are treated as reals.
bool isJsonInteger(const Json& value);

} // namespace velmora
