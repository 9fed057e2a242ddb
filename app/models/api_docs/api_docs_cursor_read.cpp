/*
 * Turns the one value at a JsonCursor into the C++ type a documentation field holds. Each overload
 * peeks at the kind first and then consumes that value even when it answers with the fallback or
 * an empty list, so the caller's loop over members or items finds the cursor at the next one.
 * Single-value kinds are read straight from the text, while textOrJson covers the rest through a
 * small tree of just that value.
 */
#include "models/api_docs/api_docs_cursor_read.h"

#include "models/text_form.h"
#include "models/whole_number.h"
#include "utils/unicode_text.h"

#include <string>
#include <utility>
#include <vector>

namespace velmora::apidocs {

// A null gives an empty string here, whereas the QString readValue answers null with its fallback.
QString textOrJsonAt(JsonCursor& in) {
    switch (in.peek()) {
    case JsonCursor::Kind::String:
        return in.text();
    case JsonCursor::Kind::Null:
        in.null();
        return {};
    default:
        return textOrJson(in.value());
    }
}

QString readValue(JsonCursor& in, const char* key, const QString& fallback) {
    switch (in.peek()) {
    case JsonCursor::Kind::String: {
        const std::string_view utf8 = in.string();
        // heldText is asked first; the text is decoded into a new string only when it has none to
        // give.
        if (auto held = heldText(utf8, key, fallback)) {
            return std::move(*held);
        }
        return textOfString(utf8, in.nonAscii());
    }
    case JsonCursor::Kind::Null:
        in.null();
        return fallback;
    default:
        return textOrJson(in.value());
    }
}

bool readValue(JsonCursor& in, const char*, bool fallback) {
    if (in.peek() == JsonCursor::Kind::Boolean) {
        return in.boolean();
    }
    in.skip();
    return fallback;
}

// A number and a quoted number are both accepted, each through its own parser; what the parser
// refuses, and any other kind, gives the fallback.
qint64 readValue(JsonCursor& in, const char*, qint64 fallback) {
    switch (in.peek()) {
    case JsonCursor::Kind::Number: {
        const Json number = in.number();
        return parseIntValue(&number).value_or(fallback);
    }
    case JsonCursor::Kind::String:
        return parseWholeNumber(in.text()).value_or(fallback);
    default:
        in.skip();
        return fallback;
    }
}

// The empty text fallback turns a null into an empty string, so the date fallback is applied in
// one place, when parse gives nothing.
ApiDateTime readValue(JsonCursor& in, const char* key, const ApiDateTime& fallback) {
    return ApiDateTime::parse(readValue(in, key, QString())).value_or(fallback);
}

OrderedStringMap readValue(JsonCursor& in, const char*, const OrderedStringMap& fallback) {
    if (in.peek() != JsonCursor::Kind::Object) {
        in.skip();
        return fallback;
    }
    // As the tree has them: a name met again keeps its first place and takes the last value.
    std::vector<std::pair<std::string, QString>> members;
    in.beginObject();
    std::string_view name;
    while (in.nextMember(name)) {
        // The name is only a view, so it is copied before the cursor moves on to the value.
        std::string key(name);
        QString value = textOrJsonAt(in);
        // {"a":"1","b":"2","a":"3"} leaves members as a = "3", then b = "2".
        const auto same = std::find_if(members.begin(), members.end(),
                                       [&key](const auto& member) { return member.first == key; });
        if (same != members.end()) {
            same->second = std::move(value);
        } else {
            members.emplace_back(std::move(key), std::move(value));
        }
    }
    OrderedStringMap map;
    for (const auto& [key, value] : members) {
        map.set(qText(key), value);
    }
    return map;
}

// The fallback is ignored: a value that is not an array gives an empty list.
QStringList readValue(JsonCursor& in, const char*, const QStringList&) {
    QStringList items;
    if (in.peek() != JsonCursor::Kind::Array) {
        in.skip();
        return items;
    }
    in.beginArray();
    while (in.nextItem()) {
        QString text = textOrJsonAt(in);
        if (!isUnicodeBlank(text)) {
            items.push_back(std::move(text));
        }
    }
    return items;
}

} // namespace velmora::apidocs
