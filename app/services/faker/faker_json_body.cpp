#include "services/faker/faker_json_body.h"

#include <simdjson.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora {

namespace {

namespace dom = simdjson::dom;

// Bodies up to this size are read by a parser kept for the next request; larger ones get a
// parser of their own, so its memory goes with it.
constexpr size_t kReusedCapacity = 256 * 1024;
// Parsers kept at most: about as many as readings go on at once.
constexpr size_t kKeptScratch = 16;
// Objects with more members than this are checked for repeated names by sorting them.
constexpr size_t kPairwiseNames = 16;
// The first block of a body's document at most.
constexpr size_t kFirstBlock = 64 * 1024;

// Whether two names of one object are the same; most differ in their length or first byte.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || (a.front() == b.front() && a == b));
}

// Reads a parsed body into a value's document, where the tree reader reads the value as it
// stands: it keeps one member per name (a body that repeats one is left to it), and it counts
// nesting by containers, where the parser also counts the value inside the deepest one.
class BodyFill {
public:
    BodyFill(FakerDocumentBuilder& builder, size_t maxDepth, std::vector<std::string_view>& names)
        : m_builder(builder), m_maxDepth(maxDepth), m_names(names) {}

    // The value; none, with alike() false, where the tree reader is to read the body.
    FakerValue read(dom::element e, size_t depth) {
        switch (e.type()) {
        case dom::element_type::ARRAY:
            return list(e.get_array().value_unsafe(), depth);
        case dom::element_type::OBJECT:
            return map(e.get_object().value_unsafe(), depth);
        case dom::element_type::INT64:
            return FakerValue::integer(e.get_int64().value_unsafe());
        case dom::element_type::UINT64: // the parser gives unsigned only past the signed range
            return FakerValue::bigInteger(e.get_uint64().value_unsafe());
        case dom::element_type::DOUBLE:
            return FakerValue::real(e.get_double().value_unsafe());
        case dom::element_type::STRING:
            return m_builder.text(e.get_string().value_unsafe());
        case dom::element_type::BOOL:
            return FakerValue::boolean(e.get_bool().value_unsafe());
        case dom::element_type::NULL_VALUE:
            break;
        }
        return {};
    }
    bool alike() const { return m_alike; }

private:
    FakerValue list(dom::array array, size_t depth) {
        if (depth >= m_maxDepth) {
            m_alike = false;
            return {};
        }
        const size_t size = array.size();
        FakerValue* const first = m_builder.elements(size);
        FakerValue* out = first;
        for (const dom::element v : array) {
            FakerDocumentBuilder::put(out++, read(v, depth + 1));
            if (!m_alike) {
                return {};
            }
        }
        return FakerDocumentBuilder::list(first, size);
    }

    FakerValue map(dom::object object, size_t depth) {
        if (depth >= m_maxDepth) {
            m_alike = false;
            return {};
        }
        const size_t size = object.size();
        FakerValue::Member* const first = m_builder.members(size);
        FakerValue::Member* out = first;
        for (const dom::key_value_pair field : object) {
            const std::string_view name = m_builder.name(field.key);
            FakerDocumentBuilder::put(out++, name, read(field.value, depth + 1));
            if (!m_alike) {
                return {};
            }
        }
        m_alike = uniqueNames(first, size);
        return FakerDocumentBuilder::map(first, size);
    }

    bool uniqueNames(const FakerValue::Member* first, size_t size) {
        if (size <= kPairwiseNames) {
            for (size_t a = 0; a < size; ++a) {
                for (size_t b = a + 1; b < size; ++b) {
                    if (sameName(first[a].name(), first[b].name())) {
                        return false;
                    }
                }
            }
            return true;
        }
        m_names.clear();
        for (size_t i = 0; i < size; ++i) {
            m_names.push_back(first[i].name());
        }
        std::sort(m_names.begin(), m_names.end());
        return std::adjacent_find(m_names.begin(), m_names.end()) == m_names.end();
    }

    FakerDocumentBuilder& m_builder;
    size_t m_maxDepth;
    std::vector<std::string_view>& m_names;
    bool m_alike = true;
};

// What one reading reuses from an earlier one, taken by one reading at a time.
struct Scratch {
    dom::parser parser;
    std::vector<std::string_view> names;
};

class ScratchShelf {
public:
    std::unique_ptr<Scratch> take() {
        const std::lock_guard locked(m_lock);
        if (m_idle.empty()) {
            return std::make_unique<Scratch>();
        }
        std::unique_ptr<Scratch> scratch = std::move(m_idle.back());
        m_idle.pop_back();
        return scratch;
    }
    void giveBack(std::unique_ptr<Scratch> scratch) {
        const std::lock_guard locked(m_lock);
        if (m_idle.size() < kKeptScratch) {
            m_idle.push_back(std::move(scratch));
        }
    }

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<Scratch>> m_idle;
};

ScratchShelf& shelf() {
    static ScratchShelf kept;
    return kept;
}

// A scratch taken for one reading and put back after it.
class TakenScratch {
public:
    TakenScratch() : m_scratch(shelf().take()) {}
    ~TakenScratch() { shelf().giveBack(std::move(m_scratch)); }
    TakenScratch(const TakenScratch&) = delete;
    TakenScratch& operator=(const TakenScratch&) = delete;
    Scratch* operator->() const { return m_scratch.get(); }

private:
    std::unique_ptr<Scratch> m_scratch;
};

} // namespace

std::optional<FakerValue> readFastJsonBody(std::string_view utf8, int maxDepth) {
    if (maxDepth < 1) {
        return std::nullopt;
    }
    const auto depth = static_cast<size_t>(maxDepth);
    const bool reused = utf8.size() <= kReusedCapacity;
    const TakenScratch scratch;
    std::optional<dom::parser> ownParser;
    dom::parser& parser = reused ? scratch->parser : ownParser.emplace();
    // One more for the parser, which counts the value inside the deepest container as a level.
    if (parser.max_depth() != depth + 1 || parser.capacity() < utf8.size()) {
        const size_t capacity = std::max(utf8.size(), reused ? parser.capacity() : 0);
        if (parser.allocate(capacity, depth + 1) != simdjson::SUCCESS) {
            return std::nullopt;
        }
    }
    // The text is copied into the parser's padded buffer: the parser reads past its end. A large
    // body's parser goes before its value is filled, and only the parsed document stays beside it.
    dom::document ownDocument;
    dom::element root;
    const auto parsed = reused ? parser.parse(utf8.data(), utf8.size(), true)
                               : parser.parse_into_document(ownDocument, utf8.data(), utf8.size(), true);
    if (parsed.get(root) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    ownParser.reset();
    // A 10 KB body's document takes about 18 KB; a larger body's blocks grow with it.
    FakerDocumentBuilder builder(std::min(utf8.size() * 3, kFirstBlock));
    BodyFill fill(builder, depth, scratch->names);
    FakerValue value = fill.read(root, 0);
    if (!fill.alike()) {
        return std::nullopt;
    }
    return builder.finish(std::move(value));
}

} // namespace velmora
