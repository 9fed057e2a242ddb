#pragma once
// The URL part of the Postman import: base address, path, query entries and path variables.

#include "platform/json/json.h"

#include <QList>
#include <QString>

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
};

// Text of a value: texts unchanged, a description object's "content" (or "raw"), other kinds in
// their text form; none gives the empty text.
QString text(const Json* value);
inline QString text(const Json& object, const char* key) {
    return text(object.is_object() && object.contains(key) ? &object.at(key) : nullptr);
}

ParsedUrl parseUrl(const Json* url, const Variables& variables);

} // namespace velmora::postman
