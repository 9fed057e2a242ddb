/*
 * Reads the service's collaboration records from JSON and converts between invite links and bare
 * tokens. Each record is first checked to be an object with a numeric id, and a failed check
 * leaves as a JsonTypeError thrown by refuse; the remaining texts and flags fall back to defaults.
 * CollaborationDetails reads one object twice, first as the collaboration itself and then for its
 * members array. Building and parsing a link share the same marker, so the two directions must
 * change together.
 */
#include "models/collaboration.h"

#include "models/text_form.h"
#include "utils/unicode_text.h"

#include <cmath>
#include <limits>

namespace velmora {

namespace {

const QString kJoinMarker = QStringLiteral("/join/");

[[noreturn]] void refuse(const char* what) {
    throw JsonTypeError(std::string("Некорректные данные коллаборации: ") + what);
}

qint64 requiredId(const Json& object) {
    const Json* id = jsonPresentMember(object, "id");
    const auto value = id ? jsonWholeNumber(*id) : std::nullopt;
    if (!value) {
        refuse("поле id не является числом");
    }
    return *value;
}

void requireObject(const Json& object) {
    if (!object.is_object()) {
        refuse("запись не является объектом");
    }
}

// Also true for an empty text, since 0 equals 0; the caller tests for emptiness separately.
bool onlyDots(QStringView text) {
    return text.count(QLatin1Char('.')) == text.size();
}

bool endsToken(QChar c) {
    return c == QLatin1Char('?') || c == QLatin1Char('#') || c == QLatin1Char('/') ||
           isUnicodeSpace(c.unicode());
}

} // namespace

std::optional<qint64> jsonWholeNumber(const Json& value) {
    if (value.is_number_integer()) {
        // An unsigned value above the signed maximum would turn negative in the conversion below,
        // so it is refused first.
        if (value.is_number_unsigned() &&
            value.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // The cut is toward zero, so 7.9 gives 7 and -2.7 gives -2. NaN and infinities pass
        // through trunc unchanged and must be stopped before the cast, which is undefined for a
        // value out of range.
        const double cut = std::trunc(value.get<double>());
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(cut) || cut < -9223372036854775808.0 || cut >= 9223372036854775808.0) {
            return std::nullopt;
        }
        return static_cast<qint64>(cut);
    }
    return std::nullopt;
}

Collaboration Collaboration::fromJson(const Json& object) {
    requireObject(object);
    Collaboration c;
    c.id = requiredId(object);
    c.name = optionalTextForm(object, "name").value_or(QStringLiteral("Без названия"));
    c.consumerKey = optionalTextForm(object, "consumerKey").value_or(QString());
    const Json* isOwner = jsonPresentMember(object, "isOwner");
    const Json* role = jsonPresentMember(object, "role");
    // Either sign is enough: a role of "owner" wins even when isOwner is false. An isOwner that is
    // not a boolean, such as the text "true", counts for nothing.
    c.isOwner = (isOwner && isOwner->is_boolean() && isOwner->get<bool>()) ||
                (role && role->is_string() && role->get<std::string>() == "owner");
    // Without a count the default of 1 stays; a count that is there but not a number rejects the
    // whole record.
    if (const Json* count = jsonPresentMember(object, "membersCount")) {
        const auto value = jsonWholeNumber(*count);
        if (!value) {
            refuse("поле membersCount не является числом");
        }
        c.membersCount = *value;
    }
    c.inviteToken = optionalTextForm(object, "inviteToken");
    return c;
}

std::optional<QString> Collaboration::tokenFromInput(QStringView input) {
    const QStringView text = trimUnicodeView(input);
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QStringView token;
    // The marker is looked for before the slash test, because a full link has slashes of its own.
    // "host/join/abc?x=1" gives "abc", while "host/abc" is refused below.
    if (const qsizetype at = text.indexOf(kJoinMarker); at >= 0) {
        token = text.mid(at + kJoinMarker.size());
        qsizetype end = 0;
        while (end < token.size() && !endsToken(token[end])) {
            ++end;
        }
        token = token.left(end);
    } else if (text.contains(QLatin1Char('/'))) {
        return std::nullopt;
    } else {
        token = text;
    }
    if (token.isEmpty() || onlyDots(token)) {
        return std::nullopt;
    }
    return token.toString();
}

std::optional<QString> Collaboration::inviteLink(const QString& apiBaseUrl) const {
    if (!inviteToken || inviteToken->isEmpty()) {
        return std::nullopt;
    }
    return apiBaseUrl + kJoinMarker + *inviteToken;
}

CollaborationMember CollaborationMember::fromJson(const Json& object) {
    requireObject(object);
    CollaborationMember m;
    m.id = requiredId(object);
    m.login = optionalTextForm(object, "login").value_or(QStringLiteral("unknown"));
    const Json* role = jsonPresentMember(object, "role");
    m.isOwner = role && role->is_string() && role->get<std::string>() == "owner";
    return m;
}

CollaborationDetails CollaborationDetails::fromJson(const Json& object) {
    CollaborationDetails d;
    d.collaboration = Collaboration::fromJson(object);
    if (const Json* members = jsonPresentMember(object, "members"); members && members->is_array()) {
        for (const Json& m : *members) {
            // Entries that are not objects are skipped, but an object without a numeric id throws
            // and fails the whole read.
            if (m.is_object()) {
                d.members.append(CollaborationMember::fromJson(m));
            }
        }
    }
    return d;
}

} // namespace velmora
