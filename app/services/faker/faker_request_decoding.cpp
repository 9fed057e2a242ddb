#include "services/faker/faker_request_decoding.h"

#include "platform/json/json_utf8.h"
#include "platform/text/hex_digit.h"
#include "services/faker/faker_engine.h"
#include "services/faker/faker_json_body.h"

#include <QHash>
#include <QStringDecoder>
#include <QUtf8StringView>

namespace velmora {

namespace {

// The characters QChar::isSpace counts as blank among ASCII.
bool isAsciiBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

QString textOf(const QByteArray& utf8) {
    return textOfUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString decodeComponent(QByteArrayView part) {
    PercentDecoded d = decodePercentUtf8(part, true);
    switch (d.failure) {
    case PercentDecoded::Failure::none:
        break;
    case PercentDecoded::Failure::badEscape:
        throw FakerBadRequestError(
            QStringLiteral("Недопустимая escape-последовательность в параметрах запроса"));
    case PercentDecoded::Failure::notUtf8:
        throw FakerBadRequestError(QStringLiteral("Параметры запроса не являются текстом UTF-8"));
    }
    return std::move(d.text);
}

// A string map as a JSON object without the quadratic cost of inserting member by member.
Json objectOf(const OrderedStringMap& map) {
    Json out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    members.reserve(static_cast<size_t>(map.size()));
    for (const auto& [k, v] : map) {
        members.emplace_back(k.toStdString(), Json(v.toStdString()));
    }
    return out;
}

} // namespace

PercentDecoded decodePercentUtf8(QByteArrayView raw, bool plusIsBlank) {
    PercentDecoded out;
    for (qsizetype at = raw.indexOf('%'); at >= 0; at = raw.indexOf('%', at + 3)) {
        if (at + 2 >= raw.size() || hexDigitValue(raw[at + 1]) < 0 || hexDigitValue(raw[at + 2]) < 0) {
            out.failure = PercentDecoded::Failure::badEscape;
            return out;
        }
    }
    QByteArray bytes = raw.toByteArray();
    if (plusIsBlank) {
        bytes.replace('+', ' '); // before decoding, so "%2B" stays a plus
    }
    bytes = QByteArray::fromPercentEncoding(bytes);
    // A byte order mark at the start is a character of the value, not a mark to drop.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    out.text = decoder.decode(bytes);
    if (decoder.hasError()) {
        out.text.clear();
        out.failure = PercentDecoded::Failure::notUtf8;
    }
    return out;
}

OrderedStringMap decodeQueryString(QByteArrayView query) {
    OrderedStringMap out;
    qsizetype start = 0;
    while (start <= query.size()) {
        qsizetype end = query.indexOf('&', start);
        if (end < 0) {
            end = query.size();
        }
        const QByteArrayView part = query.sliced(start, end - start);
        const qsizetype eq = part.indexOf('=');
        if (eq < 0) {
            if (!part.isEmpty()) {
                out.set(decodeComponent(part), QString());
            }
        } else if (eq > 0) {
            out.set(decodeComponent(part.first(eq)), decodeComponent(part.sliced(eq + 1)));
        }
        start = end + 1;
    }
    return out;
}

FakerValue decodeRequestBody(const QByteArray& bytes, const QByteArray& contentType, FakerJsonReader reader) {
    // Most bodies start with ASCII: their first character is found on the bytes, and the text is
    // only made when it is needed.
    std::optional<QString> decoded;
    const auto text = [&]() -> const QString& {
        if (!decoded) {
            decoded = textOf(bytes);
        }
        return *decoded;
    };
    qsizetype lead = 0;
    while (lead < bytes.size() && isAsciiBlank(bytes[lead])) {
        ++lead;
    }
    if (lead == bytes.size()) {
        return {};
    }
    QChar first = QChar::fromLatin1(bytes[lead]);
    if (static_cast<unsigned char>(bytes[lead]) >= 0x80) {
        const QString& t = text();
        // A byte order mark that opens the body marks its coding: the kind of body is read after
        // it (JSON readers skip it too), though a text keeps it.
        qsizetype at = t.startsWith(QChar(0xFEFF)) ? 1 : 0;
        while (at < t.size() && t[at].isSpace()) {
            ++at;
        }
        if (at == t.size()) {
            return {};
        }
        first = t[at];
    }
    const qsizetype semicolon = contentType.indexOf(';');
    const QByteArray mediaType =
        (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
    if (mediaType.contains("json") || first == u'{' || first == u'[') {
        if (reader == FakerJsonReader::fast) {
            if (auto fast =
                    readFastJsonBody(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                     kFakerBodyJsonDepth)) {
                return std::move(*fast);
            }
        }
        // Valid UTF-8 reads as it came; only a body with bad bytes is read through its decoded text.
        auto parsed =
            QUtf8StringView(bytes).isValidUtf8()
                ? tryParseJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                               kFakerBodyJsonDepth)
                : tryParseJson(text(), kFakerBodyJsonDepth);
        if (parsed) {
            return FakerValue(std::move(*parsed));
        }
        // Valid JSON nested past the limit cannot be read safely: refused rather than read as
        // text, which it is not. The check itself keeps no stack of its own.
        const QByteArray utf8 = text().toUtf8();
        if (Json::accept(utf8.begin(), utf8.end())) {
            throw FakerEngineError(
                QStringLiteral("Тело запроса JSON вложено глубже %1 уровней").arg(kFakerBodyJsonDepth));
        }
        return FakerValue(text());
    }
    if (mediaType.contains("x-www-form-urlencoded")) {
        return FakerValue(objectOf(decodeQueryString(text().toUtf8())));
    }
    return FakerValue(text());
}

QByteArray targetPath(const QByteArray& target) {
    QByteArray t = target;
    const qsizetype cut = t.indexOf('#');
    if (cut >= 0) {
        t.truncate(cut);
    }
    const qsizetype q = t.indexOf('?');
    if (q >= 0) {
        t.truncate(q);
    }
    if (!t.startsWith('/')) {
        // absolute form: scheme://authority/path
        const qsizetype scheme = t.indexOf("://");
        if (scheme > 0) {
            const qsizetype slash = t.indexOf('/', scheme + 3);
            t = slash < 0 ? QByteArray("/") : t.mid(slash);
        }
    }
    return t;
}

FakerRequestData fakerRequestData(const HttpRequest& request, const QByteArray& peerAddress) {
    FakerRequestData data;
    data.method = QString::fromLatin1(request.method);
    data.path = textOf(targetPath(request.target));
    data.url = textOf(request.target);
    QByteArray target = request.target;
    if (const qsizetype hash = target.indexOf('#'); hash >= 0) {
        target.truncate(hash);
    }
    if (const qsizetype q = target.indexOf('?'); q >= 0) {
        data.query = decodeQueryString(QByteArrayView(target).sliced(q + 1));
    }
    // Names met again are found by a search in order among a few headers, by an index among many.
    constexpr qsizetype kSearchedHeaders = 16;
    QHash<QByteArray, qsizetype> seen;
    QList<std::pair<QByteArray, QByteArray>> joined;
    joined.reserve(request.headers.size());
    const bool indexed = request.headers.size() > kSearchedHeaders;
    for (const auto& [name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        qsizetype at = -1;
        if (indexed) {
            at = seen.value(lower, -1);
        } else {
            for (qsizetype i = 0; i < joined.size() && at < 0; ++i) {
                at = joined[i].first == lower ? i : -1;
            }
        }
        if (at < 0) {
            if (indexed) {
                seen.insert(lower, joined.size());
            }
            joined.append({lower, value});
        } else {
            joined[at].second += ", " + value;
        }
    }
    for (const auto& [name, value] : joined) {
        data.headers.set(QString::fromLatin1(name), textOf(value));
    }
    data.body = decodeRequestBody(request.body, request.header("content-type").value_or(QByteArray()));
    data.ip = QString::fromLatin1(peerAddress.isEmpty() ? QByteArray("127.0.0.1") : peerAddress);
    return data;
}

} // namespace velmora
