#pragma once
// The documentation values read straight from their text, without a tree: the rules of
// api_docs_json_read.h applied to the value at a cursor, so that a value read this way equals
// fromJson of the tree of the same text. A name met twice takes its last value, as in the tree.

#include "models/api_docs/api_docs_json_read.h"
#include "models/api_docs/api_docs_record.h"
#include "platform/json/json_cursor.h"

#include <QVarLengthArray>

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

namespace velmora {
class ApiRequestDefinition;
} // namespace velmora

namespace velmora::apidocs {

// Each takes the value at the cursor, whatever its kind, and gives what readValue gives for it.
QString readValue(JsonCursor& in, const char* key, const QString& fallback);
bool readValue(JsonCursor& in, const char* key, bool fallback);
qint64 readValue(JsonCursor& in, const char* key, qint64 fallback);
ApiDateTime readValue(JsonCursor& in, const char* key, const ApiDateTime& fallback);
OrderedStringMap readValue(JsonCursor& in, const char* key, const OrderedStringMap& fallback);
QStringList readValue(JsonCursor& in, const char* key, const QStringList& fallback);
// textOrJson of the value.
QString textOrJsonAt(JsonCursor& in);

template <typename T>
concept ReadsText = requires(JsonCursor& in) {
    T::readFrom(in);
};

// A nested object is read by its class; any other value gives the fallback.
template <ReadsText T> T readValue(JsonCursor& in, const char*, const T& fallback) {
    if (in.peek() != JsonCursor::Kind::Object) {
        in.skip();
        return fallback;
    }
    return T::readFrom(in);
}

// The list a member read last, with its text: a text gives the same list each time, and a list
// that comes again and again (the same headers in every request) is then held once.
template <typename T> struct LastList final : SharedTexts::Kept {
    static constexpr size_t kMaxBytes = 1024; // longer texts are seldom the same
    static inline const char kKind = 0;
    size_t depth = 0;
    std::string text;
    QList<T> list;
};

// The object items of an array, in a list of exactly their number.
template <ReadsText T> QList<T> readValue(JsonCursor& in, const char* key, const QList<T>&) {
    if (in.peek() != JsonCursor::Kind::Array) {
        in.skip();
        return {};
    }
    // A list of requests is read anew each time: a request without a response is given one with
    // an id of its own.
    constexpr bool readsTheSame = !std::is_same_v<T, ApiRequestDefinition>;
    SharedTexts* shared = readsTheSame ? SharedTexts::current() : nullptr;
    LastList<T>* last = shared != nullptr ? &shared->kept<LastList<T>>(&LastList<T>::kKind, key) : nullptr;
    if (last != nullptr && last->depth == in.depth() && in.skipText(last->text)) {
        return last->list;
    }
    const size_t start = in.offset();
    QVarLengthArray<T, 16> items;
    in.beginArray();
    while (in.nextItem()) {
        if (in.peek() == JsonCursor::Kind::Object) {
            items.push_back(T::readFrom(in));
        } else {
            in.skip();
        }
    }
    QList<T> list(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    if (const std::string_view text = in.textFrom(start);
        last != nullptr && !list.isEmpty() && text.size() <= LastList<T>::kMaxBytes) {
        last->depth = in.depth();
        last->text.assign(text);
        last->list = list;
    }
    return list;
}

// The names of a field list, and the field a member's name names. Members mostly come in the
// order of the list (the writer's), so the search starts after the field found last.
template <typename Fields> class FieldNames {
public:
    static constexpr size_t kNone = Fields::Index::count;
    FieldNames() {
        size_t i = 0;
        Fields::forEachMember([&](const char* key, auto) { m_names[i++] = key; });
    }
    size_t find(std::string_view name, size_t& next) const {
        for (size_t n = 0; n < kNone; ++n) {
            const size_t i = (next + n) % kNone;
            if (m_names[i] == name) {
                next = i + 1;
                return i;
            }
        }
        return kNone;
    }

private:
    std::array<std::string_view, kNone> m_names{};
};

// The fields of the object at the cursor; a member other takes (true) is not read as a field,
// and a member of no field is passed over.
template <typename Fields, typename Other> Fields readFields(JsonCursor& in, Other other) {
    static const FieldNames<Fields> names;
    const Fields& fallback = FieldRecord<Fields>::defaults();
    Fields fields;
    in.beginObject();
    std::string_view name;
    size_t next = 0;
    while (in.nextMember(name)) {
        if (other(name, in)) {
            continue;
        }
        const size_t index = names.find(name, next);
        if (index == FieldNames<Fields>::kNone) {
            in.skip();
            continue;
        }
        size_t i = 0;
        Fields::forEachMember([&](const char* key, auto member) {
            if (i++ == index) {
                fields.*member = readValue(in, key, fallback.*member);
            }
        });
    }
    return fields;
}

template <typename Fields> Fields readFields(JsonCursor& in) {
    return readFields<Fields>(in, [](std::string_view, JsonCursor&) { return false; });
}

} // namespace velmora::apidocs
