/*
 * Reads the strings, numbers and literals of a JSON text by moving m_p forward until the token
 * ends or is refused. readScalar picks the reader by the first byte. A string without escapes
 * comes back as a view into the text itself; its first backslash hands the rest to
 * readEscapedRest, which builds the decoded bytes in m_scratch, and the next escaped string
 * overwrites them. A false return can leave m_p in the middle of the token, so reading can't
 * resume from there.
 */
#include "platform/json/json_lexer.h"

#include "platform/text/hex_digit.h"

#include <algorithm>
#include <charconv>

namespace velmora::json_detail {

namespace {

// Encodes one code point as UTF-8, the lead byte carrying the top bits and each later byte six
// more: 0x20AC becomes E2 82 AC. The caller has already paired or replaced surrogate halves, so
// none is encoded here.
void appendCodePoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

bool Lexer::readString(std::string_view& out) {
    ++m_p; // the opening quotation mark
    const char* start = m_p;
    m_nonAscii = false;
    for (;;) {
        // The run stops only at the end, a quotation mark, a backslash, a control byte or a byte
        // of 0x80 up, so the cases below cover every stop.
        skipPlainRun();
        if (m_p == m_end) {
            return false;
        }
        const auto c = static_cast<unsigned char>(*m_p);
        if (c == '"') {
            out = std::string_view(start, size_t(m_p - start));
            ++m_p;
            return true;
        }
        // m_p still stands on the backslash, and m_nonAscii keeps what the part before it has
        // shown.
        if (c == '\\') {
            return readEscapedRest(start, out);
        }
        if (c < 0x20) {
            return false;
        }
        const size_t len = sequenceLength();
        if (len == 0) {
            return false;
        }
        m_nonAscii = true;
        m_p += len;
    }
}

// From the first backslash on, the text is gathered in the scratch buffer.
bool Lexer::readEscapedRest(const char* start, std::string_view& out) {
    m_scratch.assign(start, m_p);
    // Reads four hex digits, 00e9 giving 0xE9. m_p moves only when all four are good.
    const auto hex4 = [this](uint32_t& value) {
        if (m_end - m_p < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexDigitValue(m_p[i]);
            if (h < 0) {
                return false;
            }
            value = (value << 4) | uint32_t(h);
        }
        m_p += 4;
        return true;
    };
    for (;;) {
        const char* run = m_p;
        skipPlainRun();
        m_scratch.append(run, m_p);
        if (m_p == m_end) {
            return false;
        }
        const auto c = static_cast<unsigned char>(*m_p);
        if (c == '"') {
            ++m_p;
            out = m_scratch;
            return true;
        }
        if (c < 0x20) {
            return false;
        }
        if (c >= 0x80) {
            // A run of well-formed sequences goes over whole.
            const char* sequences = m_p;
            while (m_p < m_end && static_cast<unsigned char>(*m_p) >= 0x80) {
                const size_t len = sequenceLength();
                if (len == 0) {
                    return false;
                }
                m_p += len;
            }
            m_scratch.append(sequences, m_p);
            m_nonAscii = true;
            continue;
        }
        // A backslash.
        if (++m_p == m_end) {
            return false;
        }
        const char e = *m_p++;
        switch (e) {
        case '"':
        case '\\':
        case '/':
            m_scratch.push_back(e);
            break;
        case 'b':
            m_scratch.push_back('\b');
            break;
        case 'f':
            m_scratch.push_back('\f');
            break;
        case 'n':
            m_scratch.push_back('\n');
            break;
        case 'r':
            m_scratch.push_back('\r');
            break;
        case 't':
            m_scratch.push_back('\t');
            break;
        case 'u': {
            uint32_t cp = 0;
            if (!hex4(cp)) {
                return false;
            }
            // A low half that comes first can't begin a pair, so it is alone whatever follows.
            if (cp >= 0xDC00 && cp <= 0xDFFF) {
                if (!m_loneSurrogatesReplaced) {
                    return false;
                }
                cp = 0xFFFD;
            } else if (cp >= 0xD800 && cp <= 0xDBFF) {
                // A half that no low half follows is alone, and what follows it is read anew.
                const char* const after = m_p;
                // Zero lies outside the low-half range, so it stands for "no low half" when no
                // escape follows or its digits are bad.
                uint32_t low = 0;
                if (m_end - m_p >= 2 && m_p[0] == '\\' && m_p[1] == 'u') {
                    m_p += 2;
                    if (!hex4(low)) {
                        low = 0;
                    }
                }
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (m_loneSurrogatesReplaced) {
                    m_p = after;
                    cp = 0xFFFD;
                } else {
                    return false;
                }
            }
            m_nonAscii = m_nonAscii || cp >= 0x80;
            appendCodePoint(m_scratch, cp);
            break;
        }
        default:
            return false;
        }
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A real that from_chars found out of range: zero of its sign when it is tiny (what strtod gives
// there), refused when it is huge (the library refuses an overflow).
bool tinyReal(const char* first, const char* last, double& out) {
    const bool negative = *first == '-';
    const char* p = negative ? first + 1 : first;
    // The power of ten of the first significant digit, roughly: enough to tell 1e-400 from 1e400.
    long long position = 0;
    // position ends as the p for which the number is 0.d... times ten to the p, d being its first
    // significant digit: 3 for 123.4, -2 for 0.001.
    bool seenDigit = false;
    bool afterPoint = false;
    for (; p < last && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        if (!seenDigit && *p != '0') {
            seenDigit = true;
        }
        if (seenDigit && !afterPoint) {
            ++position;
        } else if (!seenDigit && afterPoint) {
            --position;
        }
    }
    long long exponent = 0;
    if (p < last) {
        ++p;
        const bool down = *p == '-';
        if (*p == '+' || *p == '-') {
            ++p;
        }
        // The cap keeps an exponent of very many digits from overflowing the sum.
        for (; p < last; ++p) {
            exponent = std::min(exponent * 10 + (*p - '0'), 100000LL);
        }
        if (down) {
            exponent = -exponent;
        }
    }
    // Only numbers far outside a double's range get here, so the sign of the sum is enough: 1e-400
    // gives 1 - 400 = -399, a zero, and 1e400 gives 401, refused.
    if (position + exponent > 0) {
        return false;
    }
    out = negative ? -0.0 : 0.0;
    return true;
}

// Walks the JSON grammar by hand before converting, since from_chars alone would also take forms
// such as "1." or ".5". What follows the number is left for the caller to judge.
bool Lexer::readNumber(Json& out) {
    const char* first = m_p;
    const bool negative = *m_p == '-';
    if (negative) {
        ++m_p;
    }
    if (m_p == m_end) {
        return false;
    }
    // A leading zero ends the integer part: of 01 only the 0 is read, and m_p stays on the 1.
    if (*m_p == '0') {
        ++m_p;
    } else if (*m_p >= '1' && *m_p <= '9') {
        while (++m_p < m_end && isDigit(*m_p)) {
        }
    } else {
        return false;
    }
    bool integer = true;
    if (m_p < m_end && *m_p == '.') {
        integer = false;
        if (++m_p == m_end || !isDigit(*m_p)) {
            return false;
        }
        while (++m_p < m_end && isDigit(*m_p)) {
        }
    }
    if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
        integer = false;
        if (++m_p < m_end && (*m_p == '+' || *m_p == '-')) {
            ++m_p;
        }
        if (m_p == m_end || !isDigit(*m_p)) {
            return false;
        }
        while (++m_p < m_end && isDigit(*m_p)) {
        }
    }
    const char* last = m_p;
    if (integer) {
        // As the library does: non-negative integers unsigned, negative ones signed, and either
        // read as a real once it does not fit.
        if (negative) {
            // from_chars reports an integer that is too large, and control then falls through to
            // the real: 18446744073709551615 stays unsigned, one more becomes a double. -0 is read
            // here as the integer 0, while -0.0 keeps its sign as a real.
            int64_t value = 0;
            if (const auto r = std::from_chars(first, last, value); r.ec == std::errc() && r.ptr == last) {
                out = Json(value);
                return true;
            }
        } else {
            uint64_t value = 0;
            if (const auto r = std::from_chars(first, last, value); r.ec == std::errc() && r.ptr == last) {
                out = Json(value);
                return true;
            }
        }
    }
    double value = 0;
    const auto r = std::from_chars(first, last, value);
    // On this error from_chars leaves value untouched, so tinyReal has to set it.
    if (r.ec == std::errc::result_out_of_range) {
        if (!tinyReal(first, last, value)) {
            return false;
        }
    } else if (r.ec != std::errc() || r.ptr != last) {
        return false;
    }
    out = Json(value);
    return true;
}

// Needs m_p on a byte of the text, before m_end, with white space already skipped. For literals
// out is set before the word is checked, so it counts only when true is returned.
bool Lexer::readScalar(Json& out) {
    switch (*m_p) {
    case '"': {
        std::string_view s;
        if (!readString(s)) {
            return false;
        }
        // The view lasts only until the next string, so the value takes its own copy.
        out = Json(std::string(s));
        return true;
    }
    case 't':
        out = Json(true);
        return literal("true");
    case 'f':
        out = Json(false);
        return literal("false");
    case 'n':
        out = Json(nullptr);
        return literal("null");
    // Any other byte goes to readNumber, which refuses whatever is neither a minus sign nor a
    // digit.
    default:
        return readNumber(out);
    }
}

} // namespace velmora::json_detail
