#pragma once
// The one reading of a whole number from a text or a JSON value, shared by the documentation
// model, the mock engine and the release record.

#include "platform/json/json.h"

#include <QStringView>

#include <optional>

namespace velmora {

// An optional sign, then decimal digits or "0x"/"0X" and hexadecimal digits, within the signed
// 64-bit range; nothing else, not even white space around it.
std::optional<qint64> parseExactWholeNumber(QStringView text);

// parseExactWholeNumber of the text trimmed of Unicode white space.
std::optional<qint64> parseWholeNumber(QStringView text);

// Integers unchanged, other numbers truncated toward zero, texts read by parseWholeNumber; none
// for anything else, for a missing value and outside the signed 64-bit range.
std::optional<qint64> parseIntValue(const Json* value);

} // namespace velmora
