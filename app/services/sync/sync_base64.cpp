/*
 * Converts between bytes and base64 text. Encoding uses the URL-safe alphabet, and both encode
 * functions rest on appendUrl(); decoding takes that alphabet and the standard one, even mixed,
 * through a table built at compile time. Malformed text gives no value, never a partial result.
 */
#include "services/sync/sync_base64.h"

#include <array>

namespace velmora::syncb64 {

namespace {

constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<signed char, 128> makeTable() {
    std::array<signed char, 128> t{};
    for (auto& v : t) {
        v = -1;
    }
    for (int i = 0; i < 64; ++i) {
        t[static_cast<unsigned char>(kUrlAlphabet[i])] = static_cast<signed char>(i);
    }
    // The standard alphabet's two characters share values 62 and 63 with '-' and '_'. Entries left
    // at -1 mark characters that decode() refuses, '=' among them, so padding in the middle fails.
    t['+'] = 62;
    t['/'] = 63;
    return t;
}

constexpr auto kTable = makeTable();

} // namespace

void appendUrl(std::string& out, QByteArrayView bytes, bool pad) {
    const qsizetype n = bytes.size();
    const size_t start = out.size();
    // Sized for the padded form and cut back at the end if padding is unwanted: 4 bytes reserve (4
    // + 2) / 3 * 4 = 8 characters, and one leftover byte then drops 3 - 1 = 2, leaving 6.
    out.resize(start + static_cast<size_t>((n + 2) / 3 * 4));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    char* o = out.data() + start;
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        *o++ = kUrlAlphabet[(v >> 18) & 63];
        *o++ = kUrlAlphabet[(v >> 12) & 63];
        *o++ = kUrlAlphabet[(v >> 6) & 63];
        *o++ = kUrlAlphabet[v & 63];
    }
    const qsizetype rest = n - i;
    if (rest > 0) {
        const unsigned v = (p[i] << 16) | (rest == 2 ? p[i + 1] << 8 : 0);
        *o++ = kUrlAlphabet[(v >> 18) & 63];
        *o++ = kUrlAlphabet[(v >> 12) & 63];
        *o++ = rest == 2 ? kUrlAlphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
        if (!pad) {
            out.resize(out.size() - static_cast<size_t>(3 - rest));
        }
    }
}

std::string encodeUrlAscii(QByteArrayView bytes, bool pad) {
    std::string out;
    appendUrl(out, bytes, pad);
    return out;
}

QString encodeUrl(QByteArrayView bytes, bool pad) {
    const std::string ascii = encodeUrlAscii(bytes, pad);
    return QString::fromLatin1(ascii.data(), static_cast<qsizetype>(ascii.size()));
}

std::optional<QByteArray> decode(std::string_view text, Padding padding) {
    size_t dataLen = text.size();
    while (dataLen > 0 && text[dataLen - 1] == '=') {
        --dataLen;
    }
    const size_t padCount = text.size() - dataLen;
    const size_t rest = dataLen % 4;
    // One leftover character holds only 6 bits, too few for a byte.
    if (rest == 1 || padCount > 2) {
        return std::nullopt;
    }
    const size_t needed = rest == 0 ? 0 : 4 - rest;
    // Padding that is present must be complete even when optional: "TQ" and "TQ==" pass, "TQ="
    // does not. With Required, "TQ" fails too.
    if ((padCount > 0 || padding == Padding::Required) && padCount != needed) {
        return std::nullopt;
    }
    QByteArray out(static_cast<qsizetype>(dataLen * 3 / 4), Qt::Uninitialized);
    char* o = out.data();
    unsigned acc = 0;
    int bits = 0;
    for (size_t i = 0; i < dataLen; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int v = c < 128 ? kTable[c] : -1;
        if (v < 0) {
            return std::nullopt;
        }
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        // At most 6 bits wait between rounds, so older bits shifted out of acc no longer matter.
        // "TQ" collects 12 bits, writes the byte 'M' and drops the last 4.
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    out.truncate(o - out.data());
    return out;
}

std::optional<QByteArray> decode(QStringView text, Padding padding) {
    std::string ascii;
    ascii.reserve(static_cast<size_t>(text.size()));
    for (const QChar c : text) {
        // Checked before narrowing, since the cast would cut U+0141 down to 0x41 and accept it as
        // 'A'.
        if (c.unicode() >= 128) {
            return std::nullopt;
        }
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    return decode(std::string_view(ascii), padding);
}

} // namespace velmora::syncb64
