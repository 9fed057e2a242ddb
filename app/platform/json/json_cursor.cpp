/*
 * Two ways through JSON text that build no tree of the whole. The cursor walks a complete text on
 * demand: the caller opens a container, asks for the next member or item, and reads exactly one
 * value before asking again, while the lexer's position, the depth and a first-entry flag carry
 * the state between calls. Whatever does not fit throws JsonParseError. The cutter takes a text in
 * pieces and passes the raw bytes of each item of its outermost array to a callback, keeping its
 * state in members so that a piece may end anywhere. It finds only where items end; checking their
 * content is left to the callback.
 */
#include "platform/json/json_cursor.h"

#include "platform/json/json_lexer.h"
#include "platform/json/json_reader.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {

using json_detail::Lexer;

// A negative maxDepth becomes 0 before the cast, which would otherwise turn it into a huge limit.
// With 0 every object and array is refused and only plain values can be read.
JsonCursor::JsonCursor(std::string_view text, int maxDepth, JsonLoneSurrogates lone)
    : m_lex(std::make_unique<Lexer>(text, lone == JsonLoneSurrogates::Replaced)),
      m_maxDepth(size_t(maxDepth < 0 ? 0 : maxDepth)) {
    // A byte order mark is skipped, as parseJson does.
    Lexer& in = *m_lex;
    if (in.m_p < in.m_end && static_cast<unsigned char>(*in.m_p) == 0xEF) {
        if (in.m_end - in.m_p < 3 || static_cast<unsigned char>(in.m_p[1]) != 0xBB ||
            static_cast<unsigned char>(in.m_p[2]) != 0xBF) {
            refuse();
        }
        in.m_p += 3;
    }
}

// Defined here because deleting the Lexer held by m_lex needs its complete type, which
// json_lexer.h provides.
JsonCursor::~JsonCursor() = default;

// Does not return: the code after each check relies on that and uses the position as if the check
// had passed.
void JsonCursor::refuse() const {
    throw JsonParseError("invalid JSON");
}

JsonCursor::Kind JsonCursor::peek() {
    Lexer& in = *m_lex;
    in.skipSpace();
    if (in.m_p == in.m_end) {
        refuse();
    }
    switch (*in.m_p) {
    case '{':
        return Kind::Object;
    case '[':
        return Kind::Array;
    case '"':
        return Kind::String;
    case 't':
    case 'f':
        return Kind::Boolean;
    case 'n':
        return Kind::Null;
    // Any other byte is reported as a number, even ']' or a stray letter. The kind is a guess from
    // one byte, and number() does the actual check.
    default:
        return Kind::Number;
    }
}

void JsonCursor::open(char bracket) {
    Lexer& in = *m_lex;
    in.skipSpace();
    // The depth is compared before it is raised, so with a limit of 2 the text "[[1]]" passes and
    // the third bracket of "[[[1]]]" is refused.
    if (in.m_p == in.m_end || *in.m_p != bracket || m_depth >= m_maxDepth) {
        refuse();
    }
    ++in.m_p;
    ++m_depth;
    // One flag serves all levels: an inner container opens while an entry of the outer one is
    // being read, so next() can set it to false on closing without a stack.
    m_first = true;
}

// Past the comma before the next entry of the open container, or past its closing bracket.
bool JsonCursor::next(char close) {
    Lexer& in = *m_lex;
    in.skipSpace();
    if (in.m_p == in.m_end) {
        refuse();
    }
    if (*in.m_p == close) {
        ++in.m_p;
        --m_depth;
        m_first = false; // the container around it has had a value
        return false;
    }
    // For "[1,2]" the first call takes no comma, the second takes the one after 1, and the third
    // meets the bracket above. A caller that did not read the value in between is refused here,
    // because the value stands where the comma should be.
    if (!m_first) {
        if (*in.m_p != ',') {
            refuse();
        }
        ++in.m_p;
    }
    m_first = false;
    return true;
}

void JsonCursor::beginObject() {
    open('{');
}

bool JsonCursor::nextMember(std::string_view& name) {
    if (!next('}')) {
        return false;
    }
    Lexer& in = *m_lex;
    in.skipSpace();
    // A name is required once next() has returned true, so the comma in {"a":1,} leads to a
    // refusal. On success the position is just past the colon, ready for one value.
    if (in.m_p == in.m_end || *in.m_p != '"' || !in.readString(name)) {
        refuse();
    }
    in.skipSpace();
    if (in.m_p == in.m_end || *in.m_p != ':') {
        refuse();
    }
    ++in.m_p;
    return true;
}

void JsonCursor::beginArray() {
    open('[');
}

bool JsonCursor::nextItem() {
    return next(']');
}

std::string_view JsonCursor::string() {
    Lexer& in = *m_lex;
    in.skipSpace();
    std::string_view out;
    if (in.m_p == in.m_end || *in.m_p != '"' || !in.readString(out)) {
        refuse();
    }
    return out;
}

bool JsonCursor::nonAscii() const {
    return m_lex->m_nonAscii;
}

// The input must be well-formed UTF-8, since continuation bytes are read without checking against
// the end. nonAscii may be false only if all bytes are below 0x80.
QString textOfString(std::string_view utf8, bool nonAscii) {
    if (!nonAscii) {
        return QString::fromLatin1(utf8.data(), qsizetype(utf8.size()));
    }
    // The lexer let only well-formed UTF-8 through: its length in UTF-16 is one unit for each
    // byte that starts a character and one more for each of four bytes.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    qsizetype units = 0;
    for (const unsigned char* q = p; q < end; ++q) {
        // "aé😀" has 7 bytes and gives 1 + 1 + 2 = 4 units. The count has to be exact, because the
        // buffer is allocated uninitialized and the loop below writes without a bounds check.
        units += qsizetype((*q & 0xC0) != 0x80) + qsizetype(*q >= 0xF0);
    }
    QString out(units, Qt::Uninitialized);
    auto* o = reinterpret_cast<char16_t*>(out.data());
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            *o++ = c;
            ++p;
        } else if (c < 0xE0) {
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0xF0) {
            *o++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            // F0 9F 98 80 gives U+1F600; less 0x10000 that is 0xF600, whose upper part 0x3D and
            // lower ten bits 0x200 make the pair D83D DE00.
            const char32_t cp =
                ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *o++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            p += 4;
        }
    }
    return out;
}

QString JsonCursor::text() {
    // The string is read first, as the flag passed on below describes the string the lexer read
    // last.
    const std::string_view utf8 = string();
    return textOfString(utf8, m_lex->m_nonAscii);
}

bool JsonCursor::boolean() {
    Lexer& in = *m_lex;
    in.skipSpace();
    if (in.literal("true")) {
        return true;
    }
    if (!in.literal("false")) {
        refuse();
    }
    return false;
}

Json JsonCursor::number() {
    Lexer& in = *m_lex;
    in.skipSpace();
    Json out;
    if (in.m_p == in.m_end || !in.readNumber(out)) {
        refuse();
    }
    return out;
}

void JsonCursor::null() {
    Lexer& in = *m_lex;
    in.skipSpace();
    if (!in.literal("null")) {
        refuse();
    }
}

Json JsonCursor::value() {
    // Called for its side effect: it moves past white space, so that start is the value's first
    // byte.
    peek();
    const char* start = m_lex->m_p;
    const size_t depth = m_depth;
    skip();
    // Checked once by the walk; the tree reader makes the value of the same bytes.
    Json out;
    // The tree reader gets only the depth that is left: with a limit of 512 and three containers
    // open, 509. open() keeps m_depth within m_maxDepth, so the subtraction cannot wrap.
    if (!json_detail::readJson(std::string_view(start, size_t(m_lex->m_p - start)), m_maxDepth - depth, out,
                               nullptr, nullptr, m_lex->m_loneSurrogatesReplaced)) {
        refuse();
    }
    return out;
}

// Reads everything it passes, so a malformed value is refused even when the caller has no use for
// it. The recursion is bounded by m_maxDepth through open().
void JsonCursor::skip() {
    switch (peek()) {
    case Kind::Object: {
        beginObject();
        std::string_view name;
        while (nextMember(name)) {
            skip();
        }
        return;
    }
    case Kind::Array:
        beginArray();
        while (nextItem()) {
            skip();
        }
        return;
    case Kind::String:
        string();
        return;
    case Kind::Number:
        number();
        return;
    case Kind::Boolean:
        boolean();
        return;
    case Kind::Null:
        null();
        return;
    }
}

void JsonCursor::finish() {
    Lexer& in = *m_lex;
    in.skipSpace();
    // The depth check catches a text such as "[1", where the end is reached with the array still
    // open.
    if (in.m_p != in.m_end || m_depth != 0) {
        refuse();
    }
}

// White space is skipped first, so the result is where the next token starts. Taken before a value
// and given to textFrom() after reading it, it yields the value's raw bytes.
size_t JsonCursor::offset() {
    Lexer& in = *m_lex;
    in.skipSpace();
    return size_t(in.m_p - in.m_text.data());
}

// The offset must not lie beyond the current position, or the length wraps around.
std::string_view JsonCursor::textFrom(size_t offset) const {
    const Lexer& in = *m_lex;
    return in.m_text.substr(offset, size_t(in.m_p - in.m_text.data()) - offset);
}

// Passes over bytes the caller already knows, without walking them. Depth and first-entry flag
// stay as they are, so the text has to be a whole value with balanced brackets, and the comparison
// does not look at what follows: "12" also matches the start of "123". On false only white space
// has been passed, and the value can be read the usual way.
bool JsonCursor::skipText(std::string_view text) {
    Lexer& in = *m_lex;
    in.skipSpace();
    if (text.empty() || size_t(in.m_end - in.m_p) < text.size() ||
        std::memcmp(in.m_p, text.data(), text.size()) != 0) {
        return false;
    }
    in.m_p += text.size();
    return true;
}

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The first quotation mark or backslash from p on, eight bytes at a time; end when none.
const char* quoteOrBackslash(const char* p, const char* end) {
    using json_detail::lexer::kOnes;
    // The exclusive or below turns a matching byte into zero, and this is non-zero exactly when
    // some byte is zero. It may also flag bytes above the match, so it only tells that one of the
    // eight matches; the byte loop finds which.
    const auto zeroIn = [](uint64_t x) { return (x - kOnes) & ~x & (kOnes * 0x80); };
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if ((zeroIn(w ^ (kOnes * '"')) | zeroIn(w ^ (kOnes * '\\'))) != 0) {
            break;
        }
        p += 8;
    }
    while (p < end && *p != '"' && *p != '\\') {
        ++p;
    }
    return p;
}

} // namespace

JsonItemCutter::JsonItemCutter(Item item) : m_item(std::move(item)) {}

// Continues the item under way and returns the position after its end, or the end of the piece
// with m_itemEnds still false. feed() has already consumed an opening quotation mark or bracket.
// Brackets are counted, not paired by kind.
const char* JsonItemCutter::scanItem(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: only the quotation marks, backslashes and brackets among them
    // are looked at, in order.
    if (!m_bare) {
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        // Quotation marks and backslashes are compared with the unfolded bytes, because folding
        // would make 0x02 look like '"' and turn a backslash into '|'.
        const __m128i lower = _mm_set1_epi8(0x20); // '[' and ']' are '{' and '}' without it
        const __m128i open = _mm_set1_epi8('{');
        const __m128i close = _mm_set1_epi8('}');
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i folded = _mm_or_si128(bytes, lower);
            unsigned marks = unsigned(_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                             _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close)))));
            if (m_escaped) {
                marks &= ~1u; // the byte a backslash of the block before escapes
                m_escaped = false;
            }
            while (marks != 0) {
                const int at = __builtin_ctz(marks);
                marks &= marks - 1;
                const char c = p[at];
                if (m_inString) {
                    if (c == '\\') {
                        if (at == 15) {
                            m_escaped = true;
                        } else {
                            marks &= ~(2u << at);
                        }
                    } else if (c == '"') {
                        m_inString = false;
                        if (m_depth == 0) {
                            m_itemEnds = true;
                            return p + at + 1;
                        }
                    }
                } else if (c == '"') {
                    m_inString = true;
                } else if (c == '{' || c == '[') {
                    ++m_depth;
                } else if ((c == '}' || c == ']') && --m_depth == 0) {
                    m_itemEnds = true;
                    return p + at + 1;
                }
            }
            p += 16;
        }
    }
#endif
    // Takes bare items, the last bytes too few for a block, and everything in builds without SSE2.
    while (p < end) {
        if (m_inString) {
            if (m_escaped) {
                m_escaped = false;
                ++p;
                continue;
            }
            p = quoteOrBackslash(p, end);
            if (p == end) {
                break;
            }
            if (*p++ == '\\') {
                m_escaped = true;
                continue;
            }
            m_inString = false;
            if (m_depth == 0) {
                m_itemEnds = true;
                return p;
            }
            continue;
        }
        if (m_bare) {
            // The delimiter is not consumed, because feed() still has to see it: for "12," the
            // item is "12" and the comma changes the state.
            if (*p == ',' || *p == ']' || isSpace(*p)) {
                m_itemEnds = true;
                return p;
            }
            ++p;
            continue;
        }
        const char c = *p++;
        if (c == '"') {
            m_inString = true;
        } else if (c == '{' || c == '[') {
            ++m_depth;
        } else if ((c == '}' || c == ']') && --m_depth == 0) {
            m_itemEnds = true;
            return p;
        }
    }
    return end;
}

// The text points into the piece itself, or into m_held when the item began in an earlier piece.
// Either way the callback may use it only during the call.
bool JsonItemCutter::handOver(std::string_view piece) {
    std::string_view text = piece;
    if (!m_held.empty()) {
        m_held.append(piece);
        text = m_held;
    }
    // An empty text arises when a comma or bracket stands where an item should start, as in "[1,]"
    // or "[,1]"; returning false then stops the cutter.
    const bool goOn = !text.empty() && m_item(text);
    m_held.clear();
    if (m_held.capacity() > (size_t(1) << 20)) {
        m_held.shrink_to_fit(); // one large item is no reason to keep its room
    }
    return goOn;
}

bool JsonItemCutter::feed(std::string_view piece) {
    const char* p = piece.data();
    const char* const end = p + piece.size();
    // An item carried over from the piece before continues at this piece's first byte.
    const char* itemStart = p; // of the item under way, within this piece
    while (p < end) {
        switch (m_state) {
        case State::Start:
            // The byte is not consumed, so the new state looks at it again.
            m_state = static_cast<unsigned char>(*p) == 0xEF ? State::Mark : State::BeforeArray;
            continue;
        case State::Mark: {
            static constexpr unsigned char kMark[3] = {0xEF, 0xBB, 0xBF};
            if (static_cast<unsigned char>(*p) != kMark[m_markBytes]) {
                m_state = State::Stopped;
                return false;
            }
            ++p;
            if (++m_markBytes == 3) {
                m_state = State::BeforeArray;
            }
            continue;
        }
        case State::BeforeArray:
        case State::AfterItem:
        case State::Closed:
        case State::AfterOpen:
        case State::AfterComma:
            if (isSpace(*p)) {
                ++p;
                continue;
            }
            if (m_state == State::BeforeArray && *p == '[') {
                m_state = State::AfterOpen;
            } else if ((m_state == State::AfterOpen || m_state == State::AfterItem) && *p == ']') {
                m_state = State::Closed;
            } else if (m_state == State::AfterItem && *p == ',') {
                m_state = State::AfterComma;
            } else if (m_state == State::AfterOpen || m_state == State::AfterComma) {
                // An item's first byte.
                m_state = State::InItem;
                m_depth = 0;
                m_inString = *p == '"';
                m_escaped = false;
                m_bare = !m_inString && *p != '{' && *p != '[';
                m_itemEnds = false;
                itemStart = p;
                // A bare item's first byte stays unread, as it may itself be a delimiter.
                if (!m_bare) {
                    m_depth = m_inString ? 0 : 1;
                    ++p;
                }
                continue;
            } else {
                m_state = State::Stopped;
                return false;
            }
            ++p;
            continue;
        case State::InItem:
            p = scanItem(p, end);
            if (!m_itemEnds) {
                continue; // to the end of the piece, kept below
            }
            if (!handOver(std::string_view(itemStart, size_t(p - itemStart)))) {
                m_state = State::Stopped;
                return false;
            }
            m_state = State::AfterItem;
            continue;
        case State::Stopped:
            return false;
        }
    }
    if (m_state == State::InItem) {
        // With the pieces [{"a": and 1},2] the first leaves {"a": here, and the second completes
        // it to {"a":1} and then hands over 2 without copying.
        m_held.append(itemStart, end);
    }
    return m_state != State::Stopped;
}

// False for a text that broke off, and also after the callback asked to stop; "[]" gives true
// without any item.
bool JsonItemCutter::finish() {
    return m_state == State::Closed;
}

} // namespace velmora
