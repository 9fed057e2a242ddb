/*
 * Converts a user to and from JSON under the same member names; toJson leaves absent optionals
 * out, and fromJson reads them back as none.
 */
#include "models/user.h"

#include "models/text_form.h"

namespace velmora {

User User::fromJson(const Json& object) {
    if (!object.is_object()) {
        throw JsonTypeError("a user must be a JSON object");
    }
    User user;
    const auto login = object.find("login");
    // The key is chosen by presence, not by kind: a null login falls back to username, while a
    // numeric one is still picked and throws below.
    const char* loginKey = (login != object.end() && !login->is_null()) ? "login" : "username";
    user.login = optionalText(object, loginKey).value_or(QString());
    user.consumerKey = optionalTextForm(object, "consumerKey");
    user.sessionId = optionalTextForm(object, "sessionId");
    return user;
}

Json User::toJson() const {
    Json out = Json::object();
    out["login"] = jsonFrom(login);
    if (consumerKey) {
        out["consumerKey"] = jsonFrom(*consumerKey);
    }
    if (sessionId) {
        out["sessionId"] = jsonFrom(*sessionId);
    }
    return out;
}

} // namespace velmora
