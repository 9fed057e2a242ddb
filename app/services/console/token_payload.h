#pragma once
// Reads the consumer key out of the service's token: dot-separated parts whose second one is a
// Base64url JSON object. No signature or expiry is checked; the service does that.

#include <QString>

#include <optional>

namespace velmora {

// The payload's "consumerKey" when it is a text; none for anything unreadable. Never throws.
std::optional<QString> extractConsumerKeyFromJWT(const QString& token);

} // namespace velmora
