#include "services/faker/faker_json_body.h"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace velmora {

namespace {

namespace dom = simdjson::dom;

static_assert(sizeof(dom::element) == sizeof(FakerBodyNode::handle) &&
                  std::is_trivially_copyable_v<dom::element>,
              "a body node holds the parser's element as it is");

// Bodies up to this size are read by the thread's own parser into documents kept for the next
// request; larger ones get a parser and a document of their own, so their memory goes with them.
constexpr size_t kReusedCapacity = 256 * 1024;
constexpr size_t kKeptDocuments = 16;
// Objects with more members than this are checked for repeated names by sorting them.
constexpr size_t kPairwiseNames = 16;

dom::element elementOf(const FakerBodyNode& node) {
    return std::bit_cast<dom::element>(node.handle);
}

FakerBodyNode nodeOf(dom::element e) {
    FakerBodyNode node;
    node.handle = std::bit_cast<decltype(node.handle)>(e);
    using Kind = FakerBodyNode::Kind;
    switch (e.type()) {
    case dom::element_type::ARRAY:
        node.kind = Kind::list;
        break;
    case dom::element_type::OBJECT:
        node.kind = Kind::map;
        break;
    case dom::element_type::INT64:
        node.kind = Kind::integer;
        break;
    case dom::element_type::UINT64:
        node.kind = Kind::bigInteger; // the parser gives unsigned only past the signed range
        break;
    case dom::element_type::DOUBLE:
        node.kind = Kind::real;
        break;
    case dom::element_type::STRING:
        node.kind = Kind::text;
        break;
    case dom::element_type::BOOL:
        node.kind = Kind::boolean;
        break;
    case dom::element_type::NULL_VALUE:
        node.kind = Kind::null;
        break;
    }
    return node;
}

// Documents of finished requests, shared by the server's thread and the pool's.
class DocumentShelf {
public:
    std::unique_ptr<dom::document> take() {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_documents.empty()) {
                auto document = std::move(m_documents.back());
                m_documents.pop_back();
                return document;
            }
        }
        return std::make_unique<dom::document>();
    }
    void give(std::unique_ptr<dom::document> document) {
        if (document->capacity() > kReusedCapacity) {
            return;
        }
        const std::lock_guard lock(m_mutex);
        if (m_documents.size() < kKeptDocuments) {
            m_documents.push_back(std::move(document));
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<dom::document>> m_documents;
};

DocumentShelf& shelf() {
    // Never destroyed: a body's value may give its document back while the program ends.
    static auto* const s = new DocumentShelf;
    return *s;
}

// Whether two names of one object are the same; most differ in their length or first byte.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || (a.front() == b.front() && a == b));
}

// Whether the tree reader reads the value as it stands: it keeps one member per name (a body that
// repeats one is left to it), and it counts nesting by containers, where the parser also counts
// the value inside the deepest one. One walk: the members below an object push their names
// after its own and take them off again.
bool readsAlike(dom::element e, size_t depth, size_t maxDepth, std::vector<std::string_view>& names) {
    const dom::element_type type = e.type();
    if (type == dom::element_type::ARRAY) {
        if (depth >= maxDepth) {
            return false;
        }
        const dom::array array = e.get_array().value_unsafe();
        for (const dom::element v : array) {
            if (!readsAlike(v, depth + 1, maxDepth, names)) {
                return false;
            }
        }
        return true;
    }
    if (type != dom::element_type::OBJECT) {
        return true;
    }
    if (depth >= maxDepth) {
        return false;
    }
    const size_t base = names.size();
    const dom::object object = e.get_object().value_unsafe();
    for (const dom::key_value_pair field : object) {
        if (!readsAlike(field.value, depth + 1, maxDepth, names)) {
            return false;
        }
        names.push_back(field.key);
    }
    const auto first = names.begin() + static_cast<std::ptrdiff_t>(base);
    bool unique = true;
    if (names.size() - base <= kPairwiseNames) {
        for (auto a = first; unique && a != names.end(); ++a) {
            for (auto b = a + 1; unique && b != names.end(); ++b) {
                unique = !sameName(*a, *b);
            }
        }
    } else {
        std::sort(first, names.end());
        unique = std::adjacent_find(first, names.end()) == names.end();
    }
    names.resize(base);
    return unique;
}

} // namespace

std::optional<FakerValue> readFastJsonBody(std::string_view utf8, int maxDepth) {
    if (maxDepth < 1) {
        return std::nullopt;
    }
    const auto depth = static_cast<size_t>(maxDepth);
    const bool reused = utf8.size() <= kReusedCapacity;
    thread_local dom::parser threadParser;
    std::optional<dom::parser> ownParser;
    dom::parser& parser = reused ? threadParser : ownParser.emplace();
    // One more for the parser, which counts the value inside the deepest container as a level.
    if (parser.max_depth() != depth + 1 || parser.capacity() < utf8.size()) {
        const size_t capacity = std::max(utf8.size(), reused ? parser.capacity() : 0);
        if (parser.allocate(capacity, depth + 1) != simdjson::SUCCESS) {
            return std::nullopt;
        }
    }
    std::unique_ptr<dom::document> document = reused ? shelf().take() : std::make_unique<dom::document>();
    // The text is copied into the parser's padded buffer: the parser reads past its end.
    dom::element root;
    bool read =
        parser.parse_into_document(*document, utf8.data(), utf8.size(), true).get(root) == simdjson::SUCCESS;
    if (read) {
        thread_local std::vector<std::string_view> names;
        names.clear(); // a walk that stopped early leaves the names above its stop
        read = readsAlike(root, 0, depth, names);
    }
    if (!read) {
        if (reused) {
            shelf().give(std::move(document));
        }
        return std::nullopt;
    }
    std::shared_ptr<const dom::document> owner(document.release(), [reused](const dom::document* d) {
        std::unique_ptr<dom::document> kept(
            const_cast<dom::document*>(d)); // NOLINT(cppcoreguidelines-pro-type-const-cast)
        if (reused) {
            shelf().give(std::move(kept));
        }
    });
    return FakerValue(nodeOf(root), std::move(owner));
}

namespace faker_body {

namespace {
// The node's value as T; the fallback when it holds no T.
template <class T> T valueOf(const FakerBodyNode& node, T fallback) {
    T v = fallback;
    return elementOf(node).get(v) == simdjson::SUCCESS ? v : fallback;
}
} // namespace

bool boolean(const FakerBodyNode& node) {
    return valueOf(node, false);
}

qint64 integer(const FakerBodyNode& node) {
    return valueOf<int64_t>(node, 0);
}

quint64 bigInteger(const FakerBodyNode& node) {
    return valueOf<uint64_t>(node, 0);
}

double real(const FakerBodyNode& node) {
    return valueOf(node, 0.0);
}

std::string_view text(const FakerBodyNode& node) {
    return valueOf(node, std::string_view());
}

size_t size(const FakerBodyNode& node) {
    const dom::element e = elementOf(node);
    dom::array array;
    if (e.get(array) == simdjson::SUCCESS) {
        return array.size();
    }
    dom::object object;
    if (e.get(object) == simdjson::SUCCESS) {
        return object.size();
    }
    return 0;
}

std::optional<FakerBodyNode> member(const FakerBodyNode& node, std::string_view name) {
    dom::object object;
    dom::element found;
    if (elementOf(node).get(object) != simdjson::SUCCESS ||
        object.at_key(name).get(found) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return nodeOf(found);
}

std::optional<FakerBodyNode> element(const FakerBodyNode& node, size_t index) {
    dom::array array;
    dom::element found;
    if (elementOf(node).get(array) != simdjson::SUCCESS || array.at(index).get(found) != simdjson::SUCCESS) {
        return std::nullopt;
    }
    return nodeOf(found);
}

void forEachElement(const FakerBodyNode& node, const std::function<void(const FakerValue&)>& visit) {
    dom::array array;
    if (elementOf(node).get(array) != simdjson::SUCCESS) {
        return;
    }
    for (const dom::element e : array) {
        visit(FakerValue(nodeOf(e), nullptr));
    }
}

Json toJson(const FakerBodyNode& node) {
    const dom::element e = elementOf(node);
    switch (node.kind) {
    case FakerBodyNode::Kind::null:
        return Json(nullptr);
    case FakerBodyNode::Kind::boolean:
        return Json(boolean(node));
    case FakerBodyNode::Kind::integer: {
        const qint64 v = integer(node);
        return v >= 0 ? Json(static_cast<quint64>(v)) : Json(v);
    }
    case FakerBodyNode::Kind::bigInteger:
        return Json(bigInteger(node));
    case FakerBodyNode::Kind::real:
        return Json(real(node));
    case FakerBodyNode::Kind::text:
        return Json(std::string(text(node)));
    case FakerBodyNode::Kind::list: {
        Json out(Json::value_t::array);
        auto& items = out.get_ref<Json::array_t&>();
        dom::array array;
        if (e.get(array) != simdjson::SUCCESS) {
            return out;
        }
        items.reserve(array.size());
        for (const dom::element v : array) {
            items.push_back(toJson(nodeOf(v)));
        }
        return out;
    }
    case FakerBodyNode::Kind::map: {
        Json out(Json::value_t::object);
        // Names are unique in a body this reader kept: filled in order, no look-up per member.
        auto& members = out.get_ref<Json::object_t&>();
        dom::object object;
        if (e.get(object) != simdjson::SUCCESS) {
            return out;
        }
        members.reserve(object.size());
        for (const dom::key_value_pair field : object) {
            members.emplace_back(std::string(field.key), toJson(nodeOf(field.value)));
        }
        return out;
    }
    }
    return Json(nullptr);
}

} // namespace faker_body

} // namespace velmora
