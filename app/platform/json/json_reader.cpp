/*
 * Builds a Json tree from a text in one pass without recursion, and measures UTF-8 sequences. The
 * lexer base supplies the cursor and the scalars, while the loop in run keeps a stack of frames
 * for the open containers. Finished members and items wait on two stacks shared by the nested
 * containers, and a frame remembers where its own part begins. When a container closes, its part
 * is moved off the top into a Json value, which then goes into the container around it. Items can
 * instead leave the tree early, through a callback or a taker, and stay delivered even if the text
 * is refused later.
 */
#include "platform/json/json_reader.h"

#include "platform/json/json_lexer.h"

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

// The caller must pass an index inside s, since the lead byte is read before the size is looked
// at. ASCII bytes, stray continuation bytes and leads from 0xF8 up match no pattern and give 0.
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
    // Checked before the loop, so that a sequence cut off by the end of the text is not read past
    // it.
    if (i + len > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // A code point must use its shortest form: C0 80 decodes to 0 in two bytes and is refused.
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    // The bit patterns alone would still let through ED A0 80, which is the surrogate 0xD800, and
    // F4 90 80 80, which is 0x110000.
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

namespace {

// Serves a single text: the stacks are not cleared when run refuses, so a second run would start
// with leftover frames.
class Reader : private Lexer {
public:
    Reader(std::string_view text, size_t maxDepth, const std::function<void(Json&&)>* each,
           JsonPartTaker* taker, bool loneSurrogatesReplaced)
        : Lexer(text, loneSurrogatesReplaced), m_maxDepth(maxDepth), m_each(each), m_taker(taker) {}

    bool run(Json& out);

private:
    // Positions are kept as indices, not pointers, because the shared stacks may reallocate while
    // nested containers are read.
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
        // The span points into m_members, so it holds only until that stack next changes; the
        // taker must not keep it.
        const JsonPartTaker::Members members(m_members.data() + frame.start, m_members.size() - frame.start);
        // The array has no frame of its own yet, so the frame count is the depth of the object
        // around it.
        return m_taker->takesItems(m_members[frame.target].first, m_frames.size(), members);
    }

    bool readName();
    bool open(bool isObject);
    Json closeObject(const Frame& frame);
    Json closeArray(const Frame& frame);

    // The names' table: slots hold a member's index within its object + 1, 0 when free.
    static constexpr size_t kDirectSearchLimit = 8;
    static size_t hash(std::string_view name) { return std::hash<std::string_view>{}(name); }
    void rebuildTable(std::vector<uint32_t>& table, const Frame& frame, size_t slotCount);

    size_t m_maxDepth;
    const std::function<void(Json&&)>* m_each;
    JsonPartTaker* m_taker;
    std::vector<Frame> m_frames;
    // One stack of members and one of array items for every open container: a container takes
    // its own part off the top when it closes.
    std::vector<std::pair<std::string, Json>> m_members;
    std::vector<Json> m_items;
    std::vector<std::vector<uint32_t>> m_tables; // one per depth, reused by the objects there
};

void Reader::rebuildTable(std::vector<uint32_t>& table, const Frame& frame, size_t slotCount) {
    table.assign(slotCount, 0);
    // Works as a modulo only because slot counts are powers of two: 32 at first, then doubled.
    const size_t mask = slotCount - 1;
    const size_t count = m_members.size() - frame.start;
    for (size_t i = 0; i < count; ++i) {
        size_t slot = hash(m_members[frame.start + i].first) & mask;
        // Linear probing; it ends because the table is kept at most half full, so a free slot
        // exists.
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
    // Up to eight members are compared one by one, which needs no hashing. The ninth distinct name
    // builds the table, with 32 slots for the eight members already there.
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
        // Objects at the same depth are never open together, so they can share a table. A new
        // frame starts with indexed false, and rebuilding wipes what an earlier object left.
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
            // The slot is claimed before the member is added: count is still the new member's
            // index, and the table stores index plus one.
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
    // Must follow the insertion, as rebuilding walks the members on the stack. With 32 slots, the
    // 17th member makes 34 > 32 and the table grows to 64.
    if ((count + 1) * 2 > table.size()) {
        rebuildTable(table, frame, table.size() * 2);
    }
    return true;
}

Json Reader::closeObject(const Frame& frame) {
    Json object(Json::value_t::object);
    // The library's map is a vector underneath: filled in order, with no look-up per member.
    Json::object_t::Container& storage = object.get_ref<Json::object_t&>();
    // Appending without a duplicate check is sound because readName has already merged repeated
    // names into one member.
    storage.reserve(m_members.size() - frame.start);
    for (size_t i = frame.start; i < m_members.size(); ++i) {
        storage.emplace_back(std::move(m_members[i].first), std::move(m_members[i].second));
    }
    // The moved-from entries are cut off, so the enclosing object's members are again on top of
    // the stack.
    m_members.erase(m_members.begin() + std::ptrdiff_t(frame.start), m_members.end());
    return object;
}

Json Reader::closeArray(const Frame& frame) {
    Json array(Json::value_t::array);
    auto& storage = array.get_ref<Json::array_t&>();
    // For an array whose items went to the taker or the callback nothing was pushed, so this range
    // is empty and so is the result.
    storage.assign(std::make_move_iterator(m_items.begin() + std::ptrdiff_t(frame.start)),
                   std::make_move_iterator(m_items.end()));
    m_items.erase(m_items.begin() + std::ptrdiff_t(frame.start), m_items.end());
    return array;
}

bool Reader::run(Json& out) {
    // A byte order mark is skipped, as the library does.
    if (m_p < m_end && static_cast<unsigned char>(*m_p) == 0xEF) {
        // 0xEF cannot begin a JSON value, so an incomplete mark is refused at once.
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
            // Checked before opening, so empty containers count too: with a maxDepth of 2, the
            // third bracket of [[[]]] is refused.
            if (m_frames.size() >= m_maxDepth) {
                return false;
            }
            ++m_p;
            skipSpace();
            const bool isObject = c == '{';
            // Asked before looking for the closing bracket, so that an empty array is also
            // announced and gets its taken() call below.
            const bool taken = !isObject && takes();
            if (m_p < m_end && *m_p == (isObject ? '}' : ']')) {
                ++m_p;
                value = Json(isObject ? Json::value_t::object : Json::value_t::array);
                if (taken) {
                    m_taker->taken();
                }
            } else {
                // The frame begins at the current top of its stack; what is pushed from here on
                // belongs to it until it closes.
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
                // Set before the rest of the text is checked: for "1 x" out holds 1 although the
                // result is false, so callers must go by the result.
                out = std::move(value);
                skipSpace();
                return m_p == m_end;
            }
            const Frame& frame = m_frames.back();
            if (frame.isObject) {
                // For {"a":1,"b":2,"a":3} the target of the third value is the first member,
                // giving a = 3, then b = 2.
                m_members[frame.target].second = std::move(value);
            } else if (frame.taken) {
                // The end offset is taken before the following space is skipped, so it lies right
                // after the item's last character.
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
                // A name must follow the comma, which is what refuses {"a":1,}.
                if (frame.isObject && !readName()) {
                    return false;
                }
                break;
            }
            if (*m_p != (frame.isObject ? '}' : ']')) {
                return false;
            }
            ++m_p;
            // The frame is a reference into m_frames, so the pop has to wait until the container
            // is built and the taker told.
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
