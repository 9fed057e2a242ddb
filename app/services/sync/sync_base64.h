#pragma once
// Base64 with the rules the sync formats set: the URL-safe alphabet on output, both alphabets on
// input, and padding that is either required or optional but never wrong.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

namespace velmora::syncb64 {

enum class Padding {
    Required, // the length is a multiple of four, "=" exactly as the data needs
    Optional, // as Required when "=" is present; otherwise it is supplied
};

// The byte forms do the work: envelopes run to megabytes, and a text round trip would double it.
void appendUrl(std::string& out, QByteArrayView bytes, bool pad);
std::string encodeUrlAscii(QByteArrayView bytes, bool pad);
QString encodeUrl(QByteArrayView bytes, bool pad);

// Nothing for any character outside the two alphabets, misplaced or wrong padding, or a length
// that leaves a single character over.
std::optional<QByteArray> decode(std::string_view text, Padding padding);
std::optional<QByteArray> decode(QStringView text, Padding padding);

} // namespace velmora::syncb64
