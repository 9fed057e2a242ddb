#pragma once
// The signed-in user as the service describes it at login and as it is stored between runs.

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace velmora {

struct User {
    QString login;
    std::optional<QString> consumerKey;
    std::optional<QString> sessionId;

    // "login", else "username", else empty; a login that is not a text throws JsonTypeError.
    static User fromJson(const Json& object);
    // "login", then "consumerKey" and "sessionId" only when present.
    Json toJson() const;

    bool operator==(const User&) const = default;
};

} // namespace velmora
