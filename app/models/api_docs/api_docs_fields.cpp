#include "models/api_docs/api_docs_fields.h"

#include "models/api_docs/api_docs_json_read.h"

namespace velmora {

using namespace apidocs;

namespace {

// The members both kinds share, in their written order up to "example".
template <typename F> void writeCommonHead(Json& j, const F& f) {
    j["id"] = jsonText(f.id);
    j["name"] = jsonText(f.name);
    j["description"] = jsonText(f.description);
    j["type"] = jsonText(f.type);
    j["required"] = f.required;
    j["isArray"] = f.isArray;
    j["arrayItemType"] = jsonText(f.arrayItemType);
    j["arrayItemDescription"] = jsonText(f.arrayItemDescription);
    j["arrayItemExample"] = jsonText(f.arrayItemExample);
    j["example"] = jsonText(f.example);
}

template <typename F> void readCommon(F& f, const Json& json) {
    f.id = readText(json, "id");
    f.name = readText(json, "name");
    f.description = readText(json, "description");
    f.type = readText(json, "type", QStringLiteral("string"));
    f.required = readStrictTrue(json, "required");
    f.isArray = readStrictTrue(json, "isArray");
    f.arrayItemType = readText(json, "arrayItemType", QStringLiteral("string"));
    f.arrayItemDescription = readText(json, "arrayItemDescription");
    f.arrayItemExample = readText(json, "arrayItemExample");
    f.example = readText(json, "example");
    f.isDictionary = readStrictTrue(json, "isDictionary");
    f.dictionaryEntries = listOf<ApiDictionaryEntry>(jsonMember(json, "dictionaryEntries"));
}

template <typename F, typename C> void applyCommon(F& f, const C& c) {
    apply(f.name, c.name);
    apply(f.description, c.description);
    apply(f.type, c.type);
    apply(f.required, c.required);
    apply(f.isArray, c.isArray);
    apply(f.arrayItemType, c.arrayItemType);
    apply(f.arrayItemDescription, c.arrayItemDescription);
    apply(f.arrayItemExample, c.arrayItemExample);
    apply(f.example, c.example);
    apply(f.isDictionary, c.isDictionary);
    apply(f.dictionaryEntries, c.dictionaryEntries);
}

} // namespace

ApiParameterDefinition ApiParameterDefinition::copyWith(const Changes& c) const {
    Fields f = m_fields;
    applyCommon(f, c);
    return ApiParameterDefinition(std::move(f));
}

Json ApiParameterDefinition::toJson() const {
    Json j = Json::object();
    writeCommonHead(j, m_fields);
    j["isDictionary"] = m_fields.isDictionary;
    j["dictionaryEntries"] = arrayOf(m_fields.dictionaryEntries);
    return j;
}

ApiParameterDefinition ApiParameterDefinition::fromJson(const Json& json) {
    Fields f;
    readCommon(f, json);
    return ApiParameterDefinition(std::move(f));
}

ApiBodyFieldDefinition ApiBodyFieldDefinition::copyWith(const Changes& c) const {
    Fields f = m_fields;
    applyCommon(f, c);
    apply(f.filePath, c.filePath);
    apply(f.children, c.children);
    return ApiBodyFieldDefinition(std::move(f));
}

Json ApiBodyFieldDefinition::toJson() const {
    Json j = Json::object();
    writeCommonHead(j, m_fields);
    j["filePath"] = jsonText(m_fields.filePath);
    j["isDictionary"] = m_fields.isDictionary;
    j["dictionaryEntries"] = arrayOf(m_fields.dictionaryEntries);
    j["children"] = arrayOf(m_fields.children);
    return j;
}

// Nesting is bounded by the reader's depth limit (parseJson), so the recursion here is too.
ApiBodyFieldDefinition ApiBodyFieldDefinition::fromJson(const Json& json) {
    Fields f;
    readCommon(f, json);
    f.filePath = readText(json, "filePath");
    f.children = listOf<ApiBodyFieldDefinition>(jsonMember(json, "children"));
    return ApiBodyFieldDefinition(std::move(f));
}

} // namespace velmora
