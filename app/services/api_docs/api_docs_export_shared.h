#pragma once
// Pieces that the OpenAPI and the Postman exports share: example values, the body-presence test,
// the authentication text and naming. Internal to the export service.

#include "models/api_docs/api_docs_models.h"
#include "platform/json/json.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::docsexport {

// The JSON value the whole text encodes, or the text itself as a JSON string.
Json tryDecodeJson(const QString& text);
// An example text as a value of the given type ("integer", "number", "boolean", ...).
Json castExample(const QString& text, const QString& type);
// The real number a text reads as: sign, digits with an optional point and exponent, or NaN and
// Infinity. Values beyond a double give an infinity (which the writer refuses).
std::optional<double> parseRealNumber(QStringView text);

// The first dictionary value of a dictionary, else the example when not empty.
std::optional<QString> parameterExample(const ApiParameterDefinition& parameter);
std::optional<QString> bodyFieldExample(const ApiBodyFieldDefinition& field);
Json bodyFieldExampleValue(const ApiBodyFieldDefinition& field);
Json requestExampleBody(const ApiRequestDefinition& request);
bool hasRequestBody(const ApiRequestDefinition& request);
QString contentTypeForBodyMode(const QString& bodyMode);

// The one-line authentication text of a request; none for its own auth of type "none".
std::optional<QString> authDocumentation(const ApiAuthConfig& auth, bool usesProjectAuth);
QString fieldTypeLabel(const QString& arrayItemType, bool isArray, const QString& type);
// "user_profile" gives "UserProfileObject"; a name without ASCII letters or digits "FieldObject"
// is not made: it gives "Field".
QString componentBaseName(const QString& fieldName);

QString backticked(const QString& text);

// The UTF-8 bytes of a text, converted in one pass (toStdString converts, then copies).
std::string utf8(QStringView text);
inline std::string utf8(const QString& text) {
    return utf8(QStringView(text));
}

// A JSON object that keeps insertion order and finds its members by name in constant time, for
// the maps of an export that can grow to thousands of members. Storing a name again replaces the
// value in place. A returned reference lasts only until the next new name.
class IndexedObject {
public:
    Json& operator[](const std::string& key);
    void set(const std::string& key, Json value) { (*this)[key] = std::move(value); }
    bool contains(const std::string& key) const { return m_index.count(key) != 0; }
    bool empty() const { return m_index.empty(); }
    // Hands the object over; the index is left empty.
    Json take();

private:
    // Kept apart from the JSON object until the end: ordered_json's members have const names, so
    // its storage copies every value in full each time it grows.
    std::vector<std::pair<std::string, Json>> m_members;
    std::unordered_map<std::string, size_t> m_index;
};

// An empty object with room for a few members, so that adding them never copies the earlier ones.
Json newObject(size_t capacity = 8);
// An object of named members given as name, value, name, value, ..., each value moved in. A
// braced list would copy every value (an initializer list holds const elements), and building
// the object member by member would copy the earlier members each time it grows.
inline void addMembers(Json::object_t&) {}
template <typename Value, typename... Rest>
void addMembers(Json::object_t& storage, const char* name, Value&& value, Rest&&... rest) {
    storage.emplace_back(name, Json(std::forward<Value>(value)));
    addMembers(storage, std::forward<Rest>(rest)...);
}
template <typename... Members> Json objectOf(Members&&... members) {
    static_assert(sizeof...(Members) % 2 == 0, "names and values come in pairs");
    Json object = newObject(sizeof...(Members) / 2);
    addMembers(object.get_ref<Json::object_t&>(), std::forward<Members>(members)...);
    return object;
}

// Names made unique by a numeric suffix: "UserObject", "UserObject2", ...
class UniqueNames {
public:
    QString make(const QString& base);

private:
    std::unordered_map<QString, int> m_next;
};

} // namespace velmora::docsexport
