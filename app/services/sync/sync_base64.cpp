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
    t['+'] = 62;
    t['/'] = 63;
    return t;
}

constexpr auto kTable = makeTable();

} // namespace

QString encodeUrl(QByteArrayView bytes, bool pad) {
    QString out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += QLatin1Char(kUrlAlphabet[(v >> 18) & 63]);
        out += QLatin1Char(kUrlAlphabet[(v >> 12) & 63]);
        out += QLatin1Char(kUrlAlphabet[(v >> 6) & 63]);
        out += QLatin1Char(kUrlAlphabet[v & 63]);
    }
    const qsizetype rest = n - i;
    if (rest == 1) {
        const unsigned v = p[i] << 16;
        out += QLatin1Char(kUrlAlphabet[(v >> 18) & 63]);
        out += QLatin1Char(kUrlAlphabet[(v >> 12) & 63]);
        if (pad) {
            out += QLatin1String("==");
        }
    } else if (rest == 2) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        out += QLatin1Char(kUrlAlphabet[(v >> 18) & 63]);
        out += QLatin1Char(kUrlAlphabet[(v >> 12) & 63]);
        out += QLatin1Char(kUrlAlphabet[(v >> 6) & 63]);
        if (pad) {
            out += QLatin1Char('=');
        }
    }
    return out;
}

std::optional<QByteArray> decode(QStringView text, Padding padding) {
    qsizetype dataLen = text.size();
    while (dataLen > 0 && text[dataLen - 1] == u'=') {
        --dataLen;
    }
    const qsizetype padCount = text.size() - dataLen;
    const qsizetype rest = dataLen % 4;
    if (rest == 1 || padCount > 2) {
        return std::nullopt;
    }
    const qsizetype needed = rest == 0 ? 0 : 4 - rest;
    if (padCount > 0 || padding == Padding::Required) {
        if (padCount != needed) {
            return std::nullopt;
        }
    }
    QByteArray out;
    out.reserve(dataLen * 3 / 4);
    unsigned acc = 0;
    int bits = 0;
    for (qsizetype i = 0; i < dataLen; ++i) {
        const char16_t c = text[i].unicode();
        const int v = c < 128 ? kTable[c] : -1;
        if (v < 0) {
            return std::nullopt;
        }
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

} // namespace velmora::syncb64
