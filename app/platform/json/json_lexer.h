#pragma once
// The lexer the JSON readers share (platform/json only): the one place that says which strings,
// numbers and literals a text may hold, so that every reader accepts and refuses the same texts.

#include "platform/json/json.h"
#include "platform/json/json_reader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace velmora {
class JsonCursor;
} // namespace velmora

namespace velmora::json_detail {

namespace lexer {

constexpr uint64_t kOnes = ~uint64_t(0) / 255;
constexpr uint64_t kHighBits = kOnes * 0x80;

// Bytes of a string that stand for themselves: printable ASCII but the quotation mark and the
// backslash.
constexpr bool plainByte(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// True when one of the eight bytes needs a look: a control byte, '"', '\\' or a byte of 0x80 up.
inline bool wordNeedsLook(uint64_t w) {
    const auto zeroIn = [](uint64_t x) { return (x - kOnes) & ~x & kHighBits; };
    const uint64_t control = (w - kOnes * 0x20) & ~w & kHighBits;
    return ((control | zeroIn(w ^ (kOnes * '"')) | zeroIn(w ^ (kOnes * '\\')) | w) & kHighBits) != 0;
}

} // namespace lexer

// A position in a text and what is read there. Each read starts at the first byte of its token
// and returns false for a text that is refused at it.
class Lexer {
public:
    Lexer(std::string_view text, bool loneSurrogatesReplaced)
        : m_text(text), m_p(text.data()), m_end(text.data() + text.size()),
          m_loneSurrogatesReplaced(loneSurrogatesReplaced) {}

    void skipSpace() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
            ++m_p;
        }
    }
    // A string at its opening quotation mark, unescaped into out (valid until the next string).
    // m_nonAscii tells whether it holds a character past U+007F.
    bool readString(std::string_view& out);
    bool readNumber(Json& out);
    // A string, number or literal.
    bool readScalar(Json& out);
    bool literal(std::string_view word) {
        if (size_t(m_end - m_p) < word.size() || std::memcmp(m_p, word.data(), word.size()) != 0) {
            return false;
        }
        m_p += word.size();
        return true;
    }

protected:
    // The length of the well-formed UTF-8 sequence at m_p (lead byte 0x80 or above), or 0: the
    // two-byte ones of Latin, Greek or Cyrillic letters without a call.
    size_t sequenceLength() const {
        const auto lead = static_cast<unsigned char>(m_p[0]);
        if (lead >= 0xC2 && lead <= 0xDF && m_end - m_p >= 2 &&
            (static_cast<unsigned char>(m_p[1]) & 0xC0) == 0x80) {
            return 2;
        }
        return utf8SequenceLength(m_text, size_t(m_p - m_text.data()));
    }
    // Past the bytes of a string that need no look: eight at a time, then one by one.
    void skipPlainRun() {
        while (m_end - m_p >= 8) {
            uint64_t w;
            std::memcpy(&w, m_p, 8);
            if (lexer::wordNeedsLook(w)) {
                break;
            }
            m_p += 8;
        }
        while (m_p < m_end && lexer::plainByte(static_cast<unsigned char>(*m_p))) {
            ++m_p;
        }
    }
    bool readEscapedRest(const char* start, std::string_view& out);

    // The cursor steps through the text itself between the tokens.
    friend class velmora::JsonCursor;

    std::string_view m_text;
    const char* m_p;
    const char* m_end;
    bool m_loneSurrogatesReplaced;
    bool m_nonAscii = false;
    std::string m_scratch;
};

} // namespace velmora::json_detail
