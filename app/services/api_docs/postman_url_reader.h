#pragma once
// The URL part of the Postman import: base address, path, query entries and path variables.

#include "platform/json/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <string>
#include <unordered_map>

namespace velmora::postman {

using Variables = std::unordered_map<QString, QString>;

struct QueryEntry {
    QString key;
    QString value;
    QString description;
    bool disabled = false;
};

struct ParsedUrl {
    QString baseUrl;
    QString path;
    QList<QueryEntry> query;
    QList<QueryEntry> pathVariables;
    // What of the two the variables decided, for a reading made before all were known: the name
    // of the leading reference that gave the base address, and the path before its references
    // were replaced (when it has any).
    std::optional<QString> baseVariable;
    std::optional<QString> pathWithReferences;
};

// Text of a value: texts unchanged, a description object's "content" (or "raw"), other kinds in
// their text form; none gives the empty text.
QString text(const Json* value);

// Makes each short text once and hands out that one again (keys, types, header values that every
// request of a collection repeats): an import of many requests then holds a few thousand such
// texts instead of one per use. One import's own, used by the thread that imports.
class SharedShortTexts {
public:
    // text() of a value, a short text made once.
    QString text(const Json* value);
    QString text(const Json& object, const char* key) {
        return text(object.is_object() && object.contains(key) ? &object.at(key) : nullptr);
    }

    // The text of a JSON text of up to kLongest bytes.
    QString shortText(const std::string& utf8);

    static constexpr size_t kLongest = 32;
    static constexpr size_t kMost = 8192; // texts kept; past that, texts are made anew

private:
    std::unordered_map<std::string, QString> m_texts;
};
inline QString text(const Json& object, const char* key) {
    return text(object.is_object() && object.contains(key) ? &object.at(key) : nullptr);
}

ParsedUrl parseUrl(const Json* url, const Variables& variables, SharedShortTexts& texts);
// The path of ParsedUrl::pathWithReferences with these variables.
QString pathWith(const QString& pathWithReferences, const Variables& variables);

} // namespace velmora::postman
