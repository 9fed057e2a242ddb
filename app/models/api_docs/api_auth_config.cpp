#include "models/api_docs/api_auth_config.h"

#include "models/api_docs/api_docs_json_read.h"

namespace velmora {

using namespace apidocs;

const ApiAuthConfig& ApiAuthConfig::defaults() {
    static const ApiAuthConfig value;
    return value;
}

ApiAuthConfig ApiAuthConfig::copyWith(const QString& type, const Changes& c) const {
    Fields f = m_fields;
    f.type = type;
    if (c.headerName) {
        f.headerName = *c.headerName;
    }
    if (c.scheme) {
        f.scheme = *c.scheme;
    }
    if (c.token) {
        f.token = *c.token;
    }
    if (c.username) {
        f.username = *c.username;
    }
    if (c.password) {
        f.password = *c.password;
    }
    if (c.apiKey) {
        f.apiKey = *c.apiKey;
    }
    if (c.apiKeyLocation) {
        f.apiKeyLocation = *c.apiKeyLocation;
    }
    if (c.apiKeyName) {
        f.apiKeyName = *c.apiKeyName;
    }
    return ApiAuthConfig(std::move(f));
}

Json ApiAuthConfig::toJson() const {
    Json j = Json::object();
    j["type"] = jsonText(m_fields.type);
    j["headerName"] = jsonText(m_fields.headerName);
    j["scheme"] = jsonText(m_fields.scheme);
    j["token"] = jsonText(m_fields.token);
    j["username"] = jsonText(m_fields.username);
    j["password"] = jsonText(m_fields.password);
    j["apiKey"] = jsonText(m_fields.apiKey);
    j["apiKeyLocation"] = jsonText(m_fields.apiKeyLocation);
    j["apiKeyName"] = jsonText(m_fields.apiKeyName);
    return j;
}

ApiAuthConfig ApiAuthConfig::fromJson(const Json& json) {
    const Fields d;
    return ApiAuthConfig(Fields{
        .type = readText(json, "type", d.type),
        .headerName = readText(json, "headerName", d.headerName),
        .scheme = readText(json, "scheme", d.scheme),
        .token = readText(json, "token"),
        .username = readText(json, "username"),
        .password = readText(json, "password"),
        .apiKey = readText(json, "apiKey"),
        .apiKeyLocation = readText(json, "apiKeyLocation", d.apiKeyLocation),
        .apiKeyName = readText(json, "apiKeyName", d.apiKeyName),
    });
}

ApiAuthConfig ApiAuthConfig::fromJsonOrDefault(const Json* json) {
    if (json != nullptr && json->is_object()) {
        return fromJson(*json);
    }
    return defaults();
}

} // namespace velmora
