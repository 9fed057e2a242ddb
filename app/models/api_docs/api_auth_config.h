#pragma once
// Authentication settings of a documentation project or of one of its requests.

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace velmora {

class ApiAuthConfig {
public:
    struct Fields {
        QString type = QStringLiteral("none"); // "none", "bearer", "basic" or "apiKey"
        QString headerName = QStringLiteral("Authorization");
        QString scheme = QStringLiteral("Bearer");
        QString token{};
        QString username{};
        QString password{};
        QString apiKey{};
        QString apiKeyLocation = QStringLiteral("header"); // "header" or "query"
        QString apiKeyName = QStringLiteral("X-API-Key");
    };
    struct Changes {
        std::optional<QString> headerName{};
        std::optional<QString> scheme{};
        std::optional<QString> token{};
        std::optional<QString> username{};
        std::optional<QString> password{};
        std::optional<QString> apiKey{};
        std::optional<QString> apiKeyLocation{};
        std::optional<QString> apiKeyName{};
    };

    ApiAuthConfig() = default;
    explicit ApiAuthConfig(Fields fields) : m_fields(std::move(fields)) {}

    // The one shared default: type "none" and the default header, scheme and key names.
    static const ApiAuthConfig& defaults();

    const QString& type() const { return m_fields.type; }
    const QString& headerName() const { return m_fields.headerName; }
    const QString& scheme() const { return m_fields.scheme; }
    const QString& token() const { return m_fields.token; }
    const QString& username() const { return m_fields.username; }
    const QString& password() const { return m_fields.password; }
    const QString& apiKey() const { return m_fields.apiKey; }
    const QString& apiKeyLocation() const { return m_fields.apiKeyLocation; }
    const QString& apiKeyName() const { return m_fields.apiKeyName; }
    const Fields& fields() const { return m_fields; }

    // The type is always given; the other fields are kept unless changed.
    ApiAuthConfig copyWith(const QString& type, const Changes& changes) const;
    ApiAuthConfig copyWith(const QString& type) const { return copyWith(type, Changes()); }

    Json toJson() const;
    static ApiAuthConfig fromJson(const Json& json);
    // An object is read as settings; any other value gives the defaults.
    static ApiAuthConfig fromJsonOrDefault(const Json* json);

private:
    Fields m_fields;
};

} // namespace velmora
