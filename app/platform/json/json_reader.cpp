#include "platform/json/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace velmora::json_detail {

size_t utf8SequenceLength(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

namespace {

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

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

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

class Reader {
public:
    Reader(std::string_view text, size_t maxDepth, const std::function<void(Json&&)>* each,
           JsonPartTaker* taker, bool loneSurrogatesReplaced)
        : m_text(text), m_p(text.data()), m_end(text.data() + text.size()), m_maxDepth(maxDepth),
          m_each(each), m_taker(taker), m_loneSurrogatesReplaced(loneSurrogatesReplaced) {}

    bool run(Json& out);

private:
    struct Frame {
        bool isObject;
        bool indexed = false; // the names' table of this depth belongs to this object
        size_t start;         // its first member (m_members) or item (m_items)
        size_t target = 0;    // the member the next value goes to
        bool taken = false;   // its items go to the taker
    };
    // Asks the taker about an array opening as the value of the current member.
    bool takes() {
        if (m_taker == nullptr || m_frames.empty() || !m_frames.back().isObject) {
            return false;
        }
        const Frame& frame = m_frames.back();
        const JsonPartTaker::Members members(m_members.data() + frame.start, m_members.size() - frame.start);
        return m_taker->takesItems(m_members[frame.target].first, m_frames.size(), members);
    }

    void skipSpace() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
            ++m_p;
        }
    }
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
            if (wordNeedsLook(w)) {
                break;
            }
            m_p += 8;
        }
        while (m_p < m_end && plainByte(static_cast<unsigned char>(*m_p))) {
            ++m_p;
        }
    }
    bool readString(std::string_view& out);
    bool readEscapedRest(const char* start, std::string_view& out);
    bool readNumber(Json& out);
    bool readScalar(Json& out);
    bool readName();
    bool open(bool isObject);
    Json closeObject(const Frame& frame);
    Json closeArray(const Frame& frame);

    // The names' table: slots hold a member's index within its object + 1, 0 when free.
    static constexpr size_t kDirectSearchLimit = 8;
    static size_t hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
    void rebuildTable(std::vector<uint32_t>& table, const Frame& frame, size_t slotCount);

    std::string_view m_text;
    const char* m_p;
    const char* m_end;
    size_t m_maxDepth;
    const std::function<void(Json&&)>* m_each;
    JsonPartTaker* m_taker;
    bool m_loneSurrogatesReplaced;
    std::vector<Frame> m_frames;
    // One stack of members and one of array items for every open container: a container takes
    // its own part off the top when it closes.
    std::vector<std::pair<std::string, Json>> m_members;
    std::vector<Json> m_items;
    std::vector<std::vector<uint32_t>> m_tables; // one per depth, reused by the objects there
    std::string m_scratch;
};

bool Reader::readString(std::string_view& out) {
    ++m_p; // the opening quotation mark
    const char* start = m_p;
    for (;;) {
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
        m_p += len;
    }
}

// From the first backslash on, the text is gathered in the scratch buffer.
bool Reader::readEscapedRest(const char* start, std::string_view& out) {
    m_scratch.assign(start, m_p);
    const auto hex4 = [this](uint32_t& value) {
        if (m_end - m_p < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(m_p[i]);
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
            if (cp >= 0xDC00 && cp <= 0xDFFF) {
                if (!m_loneSurrogatesReplaced) {
                    return false;
                }
                cp = 0xFFFD;
            } else if (cp >= 0xD800 && cp <= 0xDBFF) {
                // A half that no low half follows is alone, and what follows it is read anew.
                const char* const after = m_p;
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
        for (; p < last; ++p) {
            exponent = std::min(exponent * 10 + (*p - '0'), 100000LL);
        }
        if (down) {
            exponent = -exponent;
        }
    }
    if (position + exponent > 0) {
        return false;
    }
    out = negative ? -0.0 : 0.0;
    return true;
}

bool Reader::readNumber(Json& out) {
    const char* first = m_p;
    const bool negative = *m_p == '-';
    if (negative) {
        ++m_p;
    }
    if (m_p == m_end) {
        return false;
    }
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

bool Reader::readScalar(Json& out) {
    const auto literal = [this](std::string_view word) {
        if (size_t(m_end - m_p) < word.size() || std::memcmp(m_p, word.data(), word.size()) != 0) {
            return false;
        }
        m_p += word.size();
        return true;
    };
    switch (*m_p) {
    case '"': {
        std::string_view s;
        if (!readString(s)) {
            return false;
        }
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
    default:
        return readNumber(out);
    }
}

void Reader::rebuildTable(std::vector<uint32_t>& table, const Frame& frame, size_t slotCount) {
    table.assign(slotCount, 0);
    const size_t mask = slotCount - 1;
    const size_t count = m_members.size() - frame.start;
    for (size_t i = 0; i < count; ++i) {
        size_t slot = hash(m_members[frame.start + i].first) & mask;
        while (table[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        table[slot] = static_cast<uint32_t>(i + 1);
    }
}

// Reads a member's name and the colon after it, and points the frame at the member it names:
// the one of that name so far, or a new last one.
bool Reader::readName() {
    skipSpace();
    if (m_p == m_end || *m_p != '"') {
        return false;
    }
    std::string_view name;
    if (!readString(name)) {
        return false;
    }
    skipSpace();
    if (m_p == m_end || *m_p != ':') {
        return false;
    }
    ++m_p;
    Frame& frame = m_frames.back();
    const size_t count = m_members.size() - frame.start;
    if (!frame.indexed) {
        for (size_t i = frame.start; i < m_members.size(); ++i) {
            if (m_members[i].first == name) {
                frame.target = i;
                return true;
            }
        }
        if (count < kDirectSearchLimit) {
            frame.target = m_members.size();
            m_members.emplace_back(std::string(name), Json());
            return true;
        }
        const size_t depth = m_frames.size() - 1;
        if (m_tables.size() <= depth) {
            m_tables.resize(depth + 1);
        }
        rebuildTable(m_tables[depth], frame, kDirectSearchLimit * 4);
        frame.indexed = true;
    }
    std::vector<uint32_t>& table = m_tables[m_frames.size() - 1];
    const size_t mask = table.size() - 1;
    for (size_t slot = hash(name) & mask;; slot = (slot + 1) & mask) {
        const uint32_t number = table[slot];
        if (number == 0) {
            table[slot] = static_cast<uint32_t>(count + 1);
            break;
        }
        if (m_members[frame.start + number - 1].first == name) {
            frame.target = frame.start + number - 1;
            return true;
        }
    }
    frame.target = m_members.size();
    m_members.emplace_back(std::string(name), Json());
    if ((count + 1) * 2 > table.size()) {
        rebuildTable(table, frame, table.size() * 2);
    }
    return true;
}

Json Reader::closeObject(const Frame& frame) {
    Json object(Json::value_t::object);
    // The library's map is a vector underneath: filled in order, with no look-up per member.
    Json::object_t::Container& storage = object.get_ref<Json::object_t&>();
    storage.reserve(m_members.size() - frame.start);
    for (size_t i = frame.start; i < m_members.size(); ++i) {
        storage.emplace_back(std::move(m_members[i].first), std::move(m_members[i].second));
    }
    m_members.erase(m_members.begin() + std::ptrdiff_t(frame.start), m_members.end());
    return object;
}

Json Reader::closeArray(const Frame& frame) {
    Json array(Json::value_t::array);
    auto& storage = array.get_ref<Json::array_t&>();
    storage.assign(std::make_move_iterator(m_items.begin() + std::ptrdiff_t(frame.start)),
                   std::make_move_iterator(m_items.end()));
    m_items.erase(m_items.begin() + std::ptrdiff_t(frame.start), m_items.end());
    return array;
}

bool Reader::run(Json& out) {
    // A byte order mark is skipped, as the library does.
    if (m_p < m_end && static_cast<unsigned char>(*m_p) == 0xEF) {
        if (m_end - m_p < 3 || static_cast<unsigned char>(m_p[1]) != 0xBB ||
            static_cast<unsigned char>(m_p[2]) != 0xBF) {
            return false;
        }
        m_p += 3;
    }
    Json value;
    for (;;) {
        skipSpace();
        if (m_p == m_end) {
            return false;
        }
        const char c = *m_p;
        if (c == '{' || c == '[') {
            if (m_frames.size() >= m_maxDepth) {
                return false;
            }
            ++m_p;
            skipSpace();
            const bool isObject = c == '{';
            const bool taken = !isObject && takes();
            if (m_p < m_end && *m_p == (isObject ? '}' : ']')) {
                ++m_p;
                value = Json(isObject ? Json::value_t::object : Json::value_t::array);
                if (taken) {
                    m_taker->taken();
                }
            } else {
                m_frames.push_back(
                    Frame{isObject, false, isObject ? m_members.size() : m_items.size(), 0, taken});
                if (isObject && !readName()) {
                    return false;
                }
                continue;
            }
        } else if (!readScalar(value)) {
            return false;
        }
        // A value is complete: it goes into its container, and each container it completes goes
        // into the one around it.
        for (;;) {
            if (m_frames.empty()) {
                out = std::move(value);
                skipSpace();
                return m_p == m_end;
            }
            const Frame& frame = m_frames.back();
            if (frame.isObject) {
                m_members[frame.target].second = std::move(value);
            } else if (frame.taken) {
                m_taker->take(std::move(value), size_t(m_p - m_text.data()));
            } else if (m_each != nullptr && m_frames.size() == 1) {
                (*m_each)(std::move(value));
            } else {
                m_items.push_back(std::move(value));
            }
            skipSpace();
            if (m_p == m_end) {
                return false;
            }
            if (*m_p == ',') {
                ++m_p;
                if (frame.isObject && !readName()) {
                    return false;
                }
                break;
            }
            if (*m_p != (frame.isObject ? '}' : ']')) {
                return false;
            }
            ++m_p;
            value = frame.isObject ? closeObject(frame) : closeArray(frame);
            if (frame.taken) {
                m_taker->taken();
            }
            m_frames.pop_back();
        }
    }
}

} // namespace

bool readJson(std::string_view text, size_t maxDepth, Json& out, const std::function<void(Json&&)>* each,
              JsonPartTaker* taker, bool loneSurrogatesReplaced) {
    Reader reader(text, maxDepth, each, taker, loneSurrogatesReplaced);
    return reader.run(out);
}

} // namespace velmora::json_detail
