#include "services/console/token_payload.h"

#include "platform/json/json.h"

#include <QByteArray>
#include <QStringList>

namespace velmora {

std::optional<QString> extractConsumerKeyFromJWT(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2) {
        return std::nullopt;
    }
    QByteArray payload = parts.at(1).toUtf8();
    // Accept the standard alphabet too, and restore the padding the URL-safe form drops.
    payload.replace('+', '-').replace('/', '_');
    while (payload.size() % 4 != 0) {
        payload.append('=');
    }
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    // The reader refuses ill-formed UTF-8, so no separate decoding step is needed.
    const QByteArray& bytes = decoded.decoded;
    const auto json = tryParseJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    const auto it = json->find("consumerKey");
    if (it == json->end() || !it->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(it->template get<std::string>());
}

} // namespace velmora
