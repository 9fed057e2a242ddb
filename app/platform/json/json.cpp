/*
 * Reads JSON text into Json values, writes values as text, and converts strings and numbers
 * between JSON and Qt. Reading goes through json_detail::readJson; the entry points that use
 * parseWithLimit() have a refused text read again by the library, which words the problem. Writing
 * has two ways in: writeAll() walks a finished value, while JsonStreamWriter takes keys, values
 * and brackets call by call and keeps the open containers as a stack of frames. Both share the
 * templates write(), appendUtf8Escaped() and indent(), so every output type has to offer the same
 * few calls. A writer with a sink needs finish() at the end, because the last piece waits in its
 * buffer.
 */
#include "platform/json/json.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_utf8.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace velmora {

namespace {

// The library's reader, run only on a text our own reader refused: it finds the same first
// problem and words it, so that every message stays what it always was. Nothing is built.
// NOLINTBEGIN(readability-identifier-naming): the names are the library's SAX interface
class ProblemFinder {
public:
    // The calls below return true to go on and false to stop, so the first fail() ends the reading
    // and its message is the one that remains.
    explicit ProblemFinder(size_t maxDepth) : m_maxDepth(maxDepth) {}

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(Json::binary_t&) { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) { return open(); }
    bool start_array(std::size_t) { return open(); }
    bool key(std::string&) { return true; }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        return fail(e.what());
    }

    const std::string& error() const { return m_error; }

private:
    bool open() {
        // Tested before counting: with a limit of 2, [[1]] passes and the third bracket of [[[1]]]
        // fails. With 0 a bare number or string is still read.
        if (m_depth >= m_maxDepth) {
            return fail("JSON nesting is deeper than " + std::to_string(m_maxDepth) + " levels");
        }
        ++m_depth;
        return true;
    }
    bool close() {
        --m_depth;
        return true;
    }
    bool fail(std::string message) {
        m_error = std::move(message);
        return false;
    }

    size_t m_maxDepth;
    size_t m_depth = 0;
    std::string m_error;
};
// NOLINTEND(readability-identifier-naming)

// Reads without throwing (a refused text costs no exception); the message of the first problem
// goes to error.
std::optional<Json> parseWithLimit(std::string_view text, int maxDepth, std::string* error) {
    // A negative limit counts as 0; cast directly it would become a huge unsigned number and lift
    // the limit.
    const size_t depthLimit = static_cast<size_t>(maxDepth < 0 ? 0 : maxDepth);
    Json value;
    if (json_detail::readJson(text, depthLimit, value)) {
        return value;
    }
    ProblemFinder finder(depthLimit);
    // The two flags mean that nothing may follow the value and that comments are errors. This runs
    // even when the caller wants no message, because its verdict also decides whether the text is
    // refused.
    if (Json::sax_parse(text.begin(), text.end(), &finder, nlohmann::detail::input_format_t::json, true,
                        false)) {
        // Never expected: the library takes a text ours refused. Its reading then stands.
        return Json::parse(text.begin(), text.end());
    }
    if (error != nullptr) {
        *error = finder.error().empty() ? std::string("invalid JSON") : finder.error();
    }
    return std::nullopt;
}

Json parseOrThrow(std::string_view text, int maxDepth) {
    std::string error;
    auto value = parseWithLimit(text, maxDepth, &error);
    if (!value) {
        throw JsonParseError(error);
    }
    // Without the move the whole tree would be copied, since *value is not the name of a local
    // variable.
    return std::move(*value);
}

// ASCII bytes written as they are: all from the blank up, DEL too, but the quotation mark and the
// backslash.
constexpr std::array<bool, 128> kPlainAscii = [] {
    std::array<bool, 128> table{};
    for (int c = 0x20; c < 0x80; ++c) {
        table[static_cast<size_t>(c)] = c != '"' && c != '\\';
    }
    return table;
}();

// The writers' outputs take std::string's names, which the writer's templates call.
// NOLINTBEGIN(readability-identifier-naming)

// A QByteArray filled through a pointer: its own append costs a call and checks per piece.
class ByteArrayOut {
public:
    using size_type = size_t;
    // Sets the array to exactly this size, so it belongs before the first append, as in
    // writeAll(); a capacity below m_size would cut text off.
    void reserve(size_t capacity) { grow(capacity); }
    size_t size() const { return m_size; }
    void append(const char* text, size_t length) {
        // Grows at least twofold, so that many small appends cause few copies. A piece beyond the
        // doubled size gets what it needs: 60 bytes held of 64 and 100 more give 160, not 128.
        if (m_size + length > m_capacity) {
            grow(std::max(m_capacity * 2, m_size + length));
        }
        std::memcpy(m_data + m_size, text, length);
        m_size += length;
    }
    void push_back(char c) {
        if (m_size == m_capacity) {
            // The 64 gives the first growth a size, since twice nothing is nothing.
            grow(std::max<size_t>(m_capacity * 2, 64));
        }
        m_data[m_size++] = c;
    }
    ByteArrayOut& operator+=(const char* text) {
        append(text, std::strlen(text));
        return *this;
    }
    QByteArray take() {
        // Cuts off the unused room. The array then moves out and m_data no longer points into
        // anything held here, so nothing may be written after take().
        m_array.resize(qsizetype(m_size));
        return std::move(m_array);
    }

private:
    void grow(size_t capacity) {
        // The bytes written so far are kept but may move, so the pointer is fetched again.
        m_array.resize(qsizetype(capacity));
        m_data = m_array.data();
        m_capacity = capacity;
    }

    QByteArray m_array;
    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
// NOLINTEND(readability-identifier-naming)

// The writer fills either a std::string or a ByteArrayOut, through these few calls.
template <typename Out> void appendText(Out& out, std::string_view text) {
    out.append(text.data(), static_cast<decltype(out.size())>(text.size()));
}

// Runs of bytes that need no escape are copied whole; a broken UTF-8 sequence becomes U+FFFD.
template <typename Out> void appendUtf8Escaped(Out& out, std::string_view s) {
    // The bytes from runStart up to i form a run not yet written. An escape flushes the run,
    // writes itself and starts the next run behind it: a"b goes out as a, then the escaped mark,
    // then b.
    out.push_back('"');
    static const char* hex = "0123456789abcdef";
    size_t runStart = 0;
    size_t i = 0;
    const auto flush = [&] { appendText(out, s.substr(runStart, i - runStart)); };
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80 && kPlainAscii[c]) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            // A whole valid sequence joins the run. Otherwise this one byte is replaced and the
            // next is tested afresh, so two bytes that each start no sequence give two U+FFFD.
            if (const size_t len = json_detail::utf8SequenceLength(s, i); len > 0) {
                i += len;
                continue;
            }
            flush();
            out += "\xEF\xBF\xBD";
            runStart = ++i;
            continue;
        }
        flush();
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
        runStart = ++i;
    }
    flush();
    out.push_back('"');
}

template <typename Out> void appendNumber(Out& out, const Json& v) {
    // True for signed and unsigned alike. The 24 characters are enough: the longest texts,
    // 18446744073709551615 and -9223372036854775808, have 20. An unsigned value is read as such,
    // because from 2^63 up it would turn negative as an int64.
    if (v.is_number_integer()) {
        char digits[24];
        const auto end = v.is_number_unsigned()
                             ? std::to_chars(digits, digits + sizeof digits, v.get<std::uint64_t>()).ptr
                             : std::to_chars(digits, digits + sizeof digits, v.get<std::int64_t>()).ptr;
        appendText(out, std::string_view(digits, size_t(end - digits)));
        return;
    }
    appendText(out, realText(v.get<double>()));
}

template <typename Out> void indent(Out& out, int level) {
    // One line break and two blanks a level. The ready string of 129 characters serves levels up
    // to 64; deeper ones are written blank by blank.
    static const std::string lineBreakAndSpaces = '\n' + std::string(128, ' ');
    const size_t length = 1 + static_cast<size_t>(level) * 2;
    if (length <= lineBreakAndSpaces.size()) {
        appendText(out, std::string_view(lineBreakAndSpaces).substr(0, length));
    } else {
        out.push_back('\n');
        for (size_t i = 1; i < length; ++i) {
            out.push_back(' ');
        }
    }
}

// About the length of the written text (texts counted unescaped, numbers at a guess), so that
// the output grows once instead of copying itself through every doubling of a large document.
size_t estimatedLength(const Json& root, JsonStyle style) {
    const size_t perIndent = style == JsonStyle::Indented ? 2 : 0;
    const size_t perLine = style == JsonStyle::Indented ? 1 : 0;
    size_t total = 0;
    // A stack of its own instead of recursion; for a sum the order of the visits does not matter.
    // It holds pointers into root, which must not change meanwhile.
    std::vector<std::pair<const Json*, size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        const auto [v, level] = stack.back();
        stack.pop_back();
        switch (v->type()) {
        case Json::value_t::string:
            total += v->get_ref<const std::string&>().size() + 2;
            break;
        case Json::value_t::array:
            total += 2 + perLine + level * perIndent;
            for (const auto& item : *v) {
                total += 1 + perLine + (level + 1) * perIndent;
                stack.emplace_back(&item, level + 1);
            }
            break;
        case Json::value_t::object:
            total += 2 + perLine + level * perIndent;
            for (const auto& [key, value] : v->get_ref<const Json::object_t&>()) {
                // The 5 stands for two quotation marks, a colon, a blank and a comma. For {"a":1}
                // without indents the sum is 2 + 6 + 8 = 16, where the text takes 7.
                total += key.size() + 5 + perLine + (level + 1) * perIndent;
                stack.emplace_back(&value, level + 1);
            }
            break;
        default:
            total += 8;
        }
    }
    return total;
}

// Compares UTF-16 units, not bytes, and the two orders differ beyond U+FFFF: U+1F600 starts with
// the unit D83D and so comes before U+FF5E, while its UTF-8 bytes come after.
bool utf16Less(const std::string& a, const std::string& b) {
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())) <
           QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
}

// Writes v at the given level and calls itself for members with level + 1, so the call depth
// follows the depth of the value. Binary and discarded values throw JsonWriteError, as do NaN and
// infinities through realText(); what was written before the throw stays in the output.
template <typename Out> void write(Out& out, const Json& v, JsonStyle style, int level) {
    switch (v.type()) {
    case Json::value_t::null:
        out += "null";
        return;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        appendNumber(out, v);
        return;
    case Json::value_t::string:
        appendUtf8Escaped(out, v.get_ref<const std::string&>());
        return;
    case Json::value_t::binary:
        throw JsonWriteError("binary values cannot be written as JSON");
    case Json::value_t::discarded:
        throw JsonWriteError("a discarded value cannot be written as JSON");
    case Json::value_t::array: {
        // An empty container has no line break inside, even when indented;
        // JsonStreamWriter::close() keeps to the same form.
        if (v.empty()) {
            out += "[]";
            return;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& item : v) {
            if (!first) {
                out.push_back(',');
            }
            first = false;
            if (style == JsonStyle::Indented) {
                indent(out, level + 1);
            }
            write(out, item, style, level + 1);
        }
        if (style == JsonStyle::Indented) {
            // The closing bracket stands at the level of the container itself, one less than its
            // items.
            indent(out, level);
        }
        out.push_back(']');
        return;
    }
    case Json::value_t::object: {
        if (v.empty()) {
            out += "{}";
            return;
        }
        // Shared by both branches below, so they differ in nothing but the sequence of the
        // members.
        const auto writeMember = [&](bool first, const std::string& key, const Json& value) {
            if (!first) {
                out.push_back(',');
            }
            if (style == JsonStyle::Indented) {
                indent(out, level + 1);
            }
            appendUtf8Escaped(out, key);
            out += style == JsonStyle::Indented ? ": " : ":";
            write(out, value, style, level + 1);
        };
        out.push_back('{');
        if (style == JsonStyle::Canonical) {
            // Pointers are sorted, not members, so v stays as it is and no value is copied.
            std::vector<std::pair<const std::string*, const Json*>> members;
            members.reserve(v.size());
            for (auto it = v.begin(); it != v.end(); ++it) {
                members.emplace_back(&it.key(), &it.value());
            }
            // Stable, because two different keys can compare equal: broken UTF-8 decodes to
            // U+FFFD, and such keys then keep their stored order.
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return utf16Less(*a.first, *b.first); });
            for (size_t i = 0; i < members.size(); ++i) {
                writeMember(i == 0, *members[i].first, *members[i].second);
            }
        } else {
            bool first = true;
            for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
                writeMember(first, key, value);
                first = false;
            }
        }
        if (style == JsonStyle::Indented) {
            indent(out, level);
        }
        out.push_back('}');
        return;
    }
    }
}

} // namespace

Json parseJson(std::string_view text, int maxDepth) {
    return parseOrThrow(text, maxDepth);
}

Json parseJson(const QString& text, int maxDepth) {
    // Must outlive the parse, since the view passed on points into it.
    const QByteArray utf8 = text.toUtf8();
    return parseOrThrow(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), maxDepth);
}

std::optional<Json> tryParseJson(std::string_view text, int maxDepth) {
    return parseWithLimit(text, maxDepth, nullptr);
}

std::optional<Json> tryParseJsonOnce(std::string_view text, int maxDepth, JsonLoneSurrogates lone) {
    Json value;
    // One reading and no ProblemFinder: a refused text costs no second pass, and its reason is not
    // kept.
    if (json_detail::readJson(text, static_cast<size_t>(maxDepth < 0 ? 0 : maxDepth), value, nullptr, nullptr,
                              lone == JsonLoneSurrogates::Replaced)) {
        return value;
    }
    return std::nullopt;
}

std::optional<Json> tryParseJsonItems(std::string_view text, const std::function<void(Json&&)>& each,
                                      int maxDepth) {
    const size_t depthLimit = static_cast<size_t>(maxDepth < 0 ? 0 : maxDepth);
    Json value;
    if (json_detail::readJson(text, depthLimit, value, &each)) {
        return value;
    }
    // Refused, or (never expected) read by the library after all: then its items are handed over
    // from the whole.
    std::optional<Json> whole = parseWithLimit(text, maxDepth, nullptr);
    // The items are moved out one by one and clear() drops the emptied values, so the caller gets
    // an empty array back. A text that is no array comes back whole.
    if (whole && whole->is_array()) {
        for (Json& item : *whole) {
            each(std::move(item));
        }
        whole->clear();
    }
    return whole;
}

std::optional<Json> tryParseJsonTaking(std::string_view text, JsonPartTaker& taker, int maxDepth,
                                       JsonLoneSurrogates lone) {
    Json value;
    // A single pass as in tryParseJsonOnce(), but with the taker handed to the reader; a refusal
    // gives none and no message.
    if (json_detail::readJson(text, static_cast<size_t>(maxDepth < 0 ? 0 : maxDepth), value, nullptr, &taker,
                              lone == JsonLoneSurrogates::Replaced)) {
        return value;
    }
    return std::nullopt;
}

std::optional<Json> tryParseJson(const QString& text, int maxDepth) {
    const QByteArray utf8 = text.toUtf8();
    return parseWithLimit(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), maxDepth,
                          nullptr);
}

namespace {

template <typename Out> Out writeAll(const Json& value, JsonStyle style) {
    Out out;
    // Sizing ahead is done for containers alone; a single scalar is written straight away.
    if (value.is_structured()) {
        out.reserve(static_cast<decltype(out.size())>(estimatedLength(value, style)));
    }
    write(out, value, style, 0);
    return out;
}

} // namespace

std::string writeJson(const Json& value, JsonStyle style) {
    return writeAll<std::string>(value, style);
}

QByteArray writeJsonUtf8(const Json& value, JsonStyle style) {
    return writeAll<ByteArrayOut>(value, style).take();
}

QString writeJsonQ(const Json& value, JsonStyle style) {
    const std::string s = writeJson(value, style);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

namespace {

constexpr size_t kStreamPiece = size_t(64) << 10;

// The writer's output: into a string, or through a buffer of its own to the sink. The buffer is
// filled through a pointer, never cleared first, and handed over once it holds a piece.
// NOLINTBEGIN(readability-identifier-naming): std::string's names, as above
class StreamOut {
public:
    using size_type = size_t;
    // With a sink this counts the bytes still held, not all that were written.
    size_t size() const { return target != nullptr ? target->size() : m_used; }
    void append(const char* text, size_t length) {
        // A set target means string mode, where the buffer stays unused; toSink() clears it, so
        // the two modes never mix.
        if (target != nullptr) {
            target->append(text, length);
            return;
        }
        // With a sink set, less than one piece is held between calls and the buffer is two pieces
        // large, so up to 64 KiB more fit without makeRoom().
        if (length > m_capacity - m_used) {
            makeRoom(length);
        }
        std::memcpy(m_data.get() + m_used, text, length);
        m_used += length;
        if (m_used >= kStreamPiece) {
            flush();
        }
    }
    void push_back(char c) {
        if (target != nullptr) {
            target->push_back(c);
            return;
        }
        if (m_used == m_capacity) {
            makeRoom(1);
        }
        m_data[m_used++] = c;
        if (m_used >= kStreamPiece) {
            flush();
        }
    }
    StreamOut& operator+=(const char* text) {
        append(text, std::strlen(text));
        return *this;
    }

    // Room for up to length bytes written through the pointer, then commit with the end of what
    // was written.
    char* room(size_t length) {
        if (target != nullptr) {
            const size_t at = target->size();
            // The string is made longer than may be needed, and commit() cuts it back. Nothing
            // else may write between room() and commit(), as that could move the memory the
            // pointer leads to.
            target->resize(at + length);
            return target->data() + at;
        }
        if (length > m_capacity - m_used) {
            makeRoom(length);
        }
        return m_data.get() + m_used;
    }
    void commit(const char* end) {
        if (target != nullptr) {
            target->resize(size_t(end - target->data()));
            return;
        }
        m_used = size_t(end - m_data.get());
        if (m_used >= kStreamPiece) {
            flush();
        }
    }

    bool flush() {
        if (sink && m_used > 0) {
            // The view lasts for the call alone, since the buffer is used again. Once the sink has
            // refused a piece it is not called any more, but held bytes are still dropped, so a
            // writer can run on to its end without filling memory. In string mode there is no sink
            // and the result stays true.
            if (!failed && !sink(std::string_view(m_data.get(), m_used))) {
                failed = true;
            }
            m_used = 0;
        }
        return !failed;
    }

    void toSink(JsonStreamWriter::Sink to) {
        sink = std::move(to);
        target = nullptr;
        m_capacity = kStreamPiece * 2;
        m_data = std::make_unique_for_overwrite<char[]>(m_capacity);
    }

    std::string* target = nullptr;
    JsonStreamWriter::Sink sink;
    bool failed = false;

private:
    // What is held goes to the sink first; a piece larger than the buffer gets a buffer of its size.
    void makeRoom(size_t length) {
        // The flush has to come first: a larger buffer replaces the old one without copying it.
        // After a piece of 200000 bytes the buffer keeps that size.
        flush();
        if (length > m_capacity) {
            m_capacity = length;
            m_data = std::make_unique_for_overwrite<char[]>(m_capacity);
        }
    }

    std::unique_ptr<char[]> m_data;
    size_t m_used = 0;
    size_t m_capacity = 0;
};
// NOLINTEND(readability-identifier-naming)

constexpr uint64_t kLanes = 0x0001000100010001; // one in each 16-bit lane of a word

// Whether one of the four 16-bit lanes of a word is zero.
constexpr bool zeroLaneIn(uint64_t w) {
    // Subtracting one from a zero lane sets its top bit, and ~w leaves out lanes whose top bit was
    // set before, such as 0x8001. A borrow can wrongly mark the lane above a zero one, but then a
    // zero lane exists anyway, so the yes or no is right.
    return ((w - kLanes) & ~w & (kLanes * 0x8000)) != 0;
}

// Whether a text holds a surrogate that is not half of a pair. Words of four units without any
// surrogate are passed over whole.
bool hasLoneSurrogate(QStringView text) {
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        // Four units must be left, or the copy would read past the end; memcpy works whatever the
        // alignment of p.
        if (end - p >= 4) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            // Surrogates run from D800 to DFFF: the mask F800 leaves D800 of each, and the
            // exclusive or makes that zero. A unit DC00 gives 0, while 0416 gives D800 and is
            // passed over.
            if (!zeroLaneIn((w & (kLanes * 0xF800)) ^ (kLanes * 0xD800))) {
                p += 4;
                continue;
            }
        }
        if (!QChar::isSurrogate(*p)) {
            ++p;
            continue;
        }
        // A high surrogate needs a low one right behind it. A low one met here has no high one
        // before it, since pairs are stepped over whole.
        if (!QChar::isHighSurrogate(*p) || p + 1 == end || !QChar::isLowSurrogate(p[1])) {
            return true;
        }
        p += 2;
    }
    return false;
}

// Writes the units from p on (no lone surrogate among them, none split from its half) as
// escaped UTF-8 at o: at most 6 bytes a unit. Returns the end of what was written.
char* escapedUtf8(const char16_t* p, const char16_t* end, char* o) {
    static const char* hex = "0123456789abcdef";
    while (p < end) {
        // Four plain ASCII units at a time: none from 0x80 up, none below the blank, no quotation
        // mark and no backslash (lanes of 16 bits, each below 0x80 once the first test passed).
        while (end - p >= 4) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if ((w & (kLanes * 0xFF80)) != 0) {
                break;
            }
            // Adding 0x60 sets bit 7 for units from 0x20 up: 0x20 gives 0x80, 0x1F gives 0x7F. The
            // sum is at most 0xDF, so nothing carries into the next lane; that relies on the test
            // above. The exclusive or makes a lane zero where it equals the mark.
            if (((w + kLanes * 0x60) & (kLanes * 0x80)) != kLanes * 0x80 || zeroLaneIn(w ^ (kLanes * '"')) ||
                zeroLaneIn(w ^ (kLanes * '\\'))) {
                break;
            }
            o[0] = static_cast<char>(p[0]);
            o[1] = static_cast<char>(p[1]);
            o[2] = static_cast<char>(p[2]);
            o[3] = static_cast<char>(p[3]);
            o += 4;
            p += 4;
        }
        if (p == end) {
            break;
        }
        // When a word failed a test or fewer than four units are left, one character is handled
        // here, and the outer loop then tries words again.
        char32_t c = *p++;
        if (c < 0x80) {
            if (kPlainAscii[c]) {
                *o++ = static_cast<char>(c);
                continue;
            }
            *o++ = '\\';
            // The backslash is already out, so the cases add what follows it.
            switch (c) {
            case '"':
            case '\\':
                *o++ = static_cast<char>(c);
                break;
            case '\b':
                *o++ = 'b';
                break;
            case '\f':
                *o++ = 'f';
                break;
            case '\n':
                *o++ = 'n';
                break;
            case '\r':
                *o++ = 'r';
                break;
            case '\t':
                *o++ = 't';
                break;
            // Six bytes for one unit: the longest case, and the reason why the caller provides six
            // bytes a unit.
            default:
                *o++ = 'u';
                *o++ = '0';
                *o++ = '0';
                *o++ = hex[c >> 4];
                *o++ = hex[c & 0xF];
            }
            continue;
        }
        // A run of other characters (a word of Cyrillic, say) up to the next ASCII unit.
        for (;;) {
            // The length follows the UTF-8 ranges: 0416 gives the two bytes D0 96, and the pair
            // D83D DE00 joins to 1F600 and gives F0 9F 98 80.
            if (c < 0x800) {
                *o++ = static_cast<char>(0xC0 | (c >> 6));
                *o++ = static_cast<char>(0x80 | (c & 0x3F));
            } else if (!QChar::isSurrogate(c)) {
                *o++ = static_cast<char>(0xE0 | (c >> 12));
                *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *o++ = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                // The second half is read without a bounds test, which is why the caller must pass
                // no lone surrogate and no pair cut in two.
                const char32_t cp = QChar::surrogateToUcs4(static_cast<char16_t>(c), *p++);
                *o++ = static_cast<char>(0xF0 | (cp >> 18));
                *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                *o++ = static_cast<char>(0x80 | (cp & 0x3F));
            }
            // Staying in this loop spares text in other scripts the word test, which would fail at
            // every such unit.
            if (p == end || *p < 0x80) {
                break;
            }
            c = *p++;
        }
    }
    return o;
}

// A text as appendUtf8Escaped writes its UTF-8, in one pass from the UTF-16 (no lone surrogate
// in it), a block at a time so that a long text needs no room of six times its length.
void appendUtf16Escaped(StreamOut& out, QStringView text) {
    constexpr qsizetype kBlock = 4096;
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    out.push_back('"');
    while (p < end) {
        const char16_t* stop = end - p > kBlock ? p + kBlock : end;
        // The unit behind stop exists, since stop is before end, and it is the other half of the
        // pair. A block can thus have 4097 units.
        if (stop < end && QChar::isHighSurrogate(stop[-1])) {
            ++stop; // a pair stays in one block
        }
        // Asks for at most 4097 times 6, or 24582 bytes; escapedUtf8() returns the end of its text
        // and commit() keeps that much.
        out.commit(escapedUtf8(p, stop, out.room(size_t(stop - p) * 6)));
        p = stop;
    }
    out.push_back('"');
}

} // namespace

struct JsonStreamWriter::Output {
    StreamOut out;
};

// Appends to what out already holds; out must outlive the writer. level is the nesting level at
// which the new value stands, so that its lines are indented to fit a text already begun.
JsonStreamWriter::JsonStreamWriter(std::string& out, JsonStyle style, int level)
    : m_output(std::make_unique<Output>()), m_style(style), m_baseLevel(level) {
    m_output->out.target = &out;
}

JsonStreamWriter::JsonStreamWriter(Sink sink, JsonStyle style)
    : m_output(std::make_unique<Output>()), m_style(style), m_baseLevel(0) {
    m_output->out.toSink(std::move(sink));
}

// Placed here, where Output is a complete type, as the unique_ptr needs to delete it. Nothing is
// flushed: with a sink, text still held is lost unless finish() was called.
JsonStreamWriter::~JsonStreamWriter() = default;

// In an array the value is itself the member and needs the comma and the indent; in an object
// key() has already written them.
void JsonStreamWriter::beforeValue() {
    if (m_frames.empty() || m_frames.back().isObject) {
        return; // the top, or after a key
    }
    startMember(m_frames.back());
}

void JsonStreamWriter::startMember(Frame& frame) {
    // The first member gets no comma. The flag also tells close() whether the closing bracket goes
    // on a line of its own.
    if (frame.hasMembers) {
        m_output->out.push_back(',');
    }
    frame.hasMembers = true;
    if (m_style == JsonStyle::Indented) {
        // The container's frame is already on the stack, so members of the outermost one stand at
        // m_baseLevel + 1.
        indent(m_output->out, m_baseLevel + int(m_frames.size()));
    }
}

void JsonStreamWriter::open(char bracket, bool isObject) {
    // Comes before the push, because the new container is a member of the frame outside it.
    beforeValue();
    m_output->out.push_back(bracket);
    m_frames.push_back({isObject, false});
}

void JsonStreamWriter::close(char bracket) {
    // Needs an open frame, so every begin call has to be matched by one end call. The pop comes
    // before the indent, which puts the bracket at the outer level.
    const bool hadMembers = m_frames.back().hasMembers;
    m_frames.pop_back();
    if (hadMembers && m_style == JsonStyle::Indented) {
        indent(m_output->out, m_baseLevel + int(m_frames.size()));
    }
    m_output->out.push_back(bracket);
}

void JsonStreamWriter::beginObject() {
    open('{', true);
}

void JsonStreamWriter::endObject() {
    close('}');
}

void JsonStreamWriter::beginArray() {
    open('[', false);
}

void JsonStreamWriter::endArray() {
    close(']');
}

void JsonStreamWriter::key(std::string_view name) {
    // Needs an open object, and the next call has to give the value.
    startMember(m_frames.back());
    appendUtf8Escaped(m_output->out, name);
    m_output->out += m_style == JsonStyle::Indented ? ": " : ":";
}

void JsonStreamWriter::value(const Json& v) {
    beforeValue();
    // The open containers plus the base give the level of this value, and write() indents its
    // members one deeper.
    write(m_output->out, v, m_style, m_baseLevel + int(m_frames.size()));
}

void JsonStreamWriter::string(std::string_view utf8) {
    beforeValue();
    appendUtf8Escaped(m_output->out, utf8);
}

// The text must already be JSON: it goes out as it is, with neither escapes nor indents added.
void JsonStreamWriter::text(std::string_view written) {
    beforeValue();
    appendText(m_output->out, written);
}

// Hands over the last piece and tells whether the sink took all of them; for a string the answer
// is true. Containers still open are not closed.
bool JsonStreamWriter::finish() {
    return m_output->out.flush();
}

// Lays numbers out as JavaScript does, plain up to 21 digits before the point and with an exponent
// beyond, except that negative zero keeps its minus and gives -0.
std::string jsNumberText(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    const std::string sign = std::signbit(value) ? "-" : "";
    value = std::fabs(value);
    if (value == 0) {
        return sign + '0';
    }
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same value,
    // such as 1.23456e+02 for 123.456.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < ePos; ++i) {
        if (sci[i] != '.') {
            digits.push_back(sci[i]);
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    // stoi accepts the sign and leading zeros, so +02 gives 2. For 123.456 the digits are 123456,
    // k is 6 and n is 3: the point falls after the n-th digit.
    const int exp10 = std::stoi(sci.substr(ePos + 1));
    const int k = static_cast<int>(digits.size());
    const int n = exp10 + 1;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string here.
    std::string out = sign;
    // The four forms by example: 1e20 has k = 1 and n = 21 and becomes a 1 with 20 zeros; 123.456
    // is split after three digits; 0.000001 has n = -5 and gets five zeros after the point; n = 22
    // and n = -6 take the exponent form, 1e+21 and 1e-7.
    if (k <= n && n <= 21) {
        out.append(digits).append(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, static_cast<size_t>(n)).append(1, '.').append(digits, static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        out.append("0.").append(static_cast<size_t>(-n), '0').append(digits);
    } else {
        const int e = n - 1;
        out.append(digits, 0, 1);
        if (k > 1) {
            out.append(1, '.').append(digits, 1);
        }
        out.append(1, 'e').append(1, e < 0 ? '-' : '+').append(std::to_string(std::abs(e)));
    }
    return out;
}

std::string realText(double value) {
    // JSON has no form for these, so the value is refused instead of written as the words
    // jsNumberText() gives.
    if (!std::isfinite(value)) {
        throw JsonWriteError("NaN and infinite numbers cannot be written as JSON");
    }
    std::string text = jsNumberText(value);
    // Marks a whole value as a real, so that it is read back as a real and not as an integer: 100
    // becomes 100.0. A text such as 1e+21 has its e and stays.
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

QString jsonString(const Json& value) {
    // A number, null or container gives an empty text, not an exception.
    if (!value.is_string()) {
        return {};
    }
    return textOfUtf8(value.get_ref<const std::string&>());
}

QString textOfUtf8(std::string_view utf8) {
    // QString::fromUtf8() drops a leading byte order mark; this decoder turns it into U+FEFF, so
    // the text keeps its first character.
    if (utf8.starts_with("\xEF\xBB\xBF")) {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

namespace {

// The UTF-8 of a text in one pass into out; false for a text with an unpaired surrogate, which
// Qt's own conversion is left to.
bool utf8Into(std::string& out, QStringView text) {
    const char16_t* const begin = text.utf16();
    const char16_t* const end = begin + text.size();
    // The first loop counts the bytes and returns at a lone surrogate before out is touched; the
    // second fills exactly that many. The branches of both must agree, or the writes would run
    // past the string: Жa counts 2 + 1 = 3 and writes D0 96 61.
    size_t length = 0;
    for (const char16_t* p = begin; p < end; ++p) {
        const char16_t c = *p;
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (!QChar::isSurrogate(c)) {
            length += 3;
        } else if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
            length += 4;
            ++p;
        } else {
            return false;
        }
    }
    out.resize(length);
    char* o = out.data();
    for (const char16_t* p = begin; p < end;) {
        const char32_t c = *p++;
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // The counting loop has shown that the other half is there.
            const char32_t cp = QChar::surrogateToUcs4(static_cast<char16_t>(c), *p++);
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return true;
}

} // namespace

Json jsonFrom(const QString& text) {
    // Converted in one pass into a string of the exact length (toStdString converts, then copies).
    std::string out;
    if (!utf8Into(out, text)) {
        return Json(text.toStdString());
    }
    return Json(std::move(out));
}

void JsonStreamWriter::string(QStringView text) {
    // Has to come first, because escapedUtf8() joins surrogates without testing them. The detour
    // returns early, since the other overload calls beforeValue() itself; a second call would
    // write an extra comma in an array.
    if (hasLoneSurrogate(text)) {
        m_scratch = text.toString().toStdString(); // Qt's own conversion decides what they become
        string(std::string_view(m_scratch));
        return;
    }
    beforeValue();
    appendUtf16Escaped(m_output->out, text);
}

// A missing key and a value that is no object both give a null pointer. Otherwise the pointer
// leads into object and holds as long as object is neither changed nor destroyed.
const Json* jsonMember(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Treats a member whose value is null like a missing one.
const Json* jsonPresentMember(const Json& object, const char* key) {
    const Json* value = jsonMember(object, key);
    return value && !value->is_null() ? value : nullptr;
}

} // namespace velmora
