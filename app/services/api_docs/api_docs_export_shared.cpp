/*
 * Turns documentation texts and fields into the JSON pieces both exports build on: typed example
 * values, the authentication sentence, content types and component names. An example travels from
 * the model through exampleOf to castExample, and nested body fields recurse between
 * objectFromFields and bodyFieldExampleValue until plain fields are reached. Text that does not
 * fit its declared type stays a JSON string, so casting reports no failure. IndexedObject and
 * UniqueNames hold state per instance, so names are distinct within one instance and start afresh
 * in the next.
 */
#include "services/api_docs/api_docs_export_shared.h"

#include "models/api_docs/api_docs_json_read.h"
#include "models/whole_number.h"
#include "utils/unicode_text.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace velmora::docsexport {

std::string utf8(QStringView text) {
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair takes four for its two
    // units, so three bytes per unit is an upper bound and the loop can write without checking for
    // space.
    std::string out(static_cast<size_t>(text.size()) * 3, '\0');
    char* o = out.data();
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end) {
        const char32_t c = *p++;
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            // The second unit is consumed here too, so the loop moves on by a whole pair. U+1F600
            // arrives as D83D DE00 and leaves as F0 9F 98 80.
            const char32_t cp = QChar::surrogateToUcs4(static_cast<char16_t>(c), *p++);
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            // An unpaired surrogate: Qt's own conversion decides what it becomes.
            return text.toString().toStdString();
        }
    }
    // Cuts the unused tail; without this the result would end in NUL bytes.
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

Json tryDecodeJson(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The whole text has to parse: 12 becomes a number and null a JSON null, while a bare word
    // such as hello falls through to the string below.
    if (auto value = tryParseJson(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())))) {
        return std::move(*value);
    }
    return Json(text.toStdString());
}

// The grammar is checked by hand before strtod sees the text, because strtod also takes forms
// refused here, such as hexadecimal numbers and "inf", and stops quietly at trailing characters.
std::optional<double> parseRealNumber(QStringView input) {
    QStringView s = trimUnicodeView(input);
    const bool negative = !s.isEmpty() && s.front() == u'-';
    QStringView body = s;
    if (!body.isEmpty() && (body.front() == u'+' || body.front() == u'-')) {
        body = body.sliced(1);
    }
    if (body == u"NaN") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (body == u"Infinity") {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < body.size() && body[i] >= u'0' && body[i] <= u'9') {
            ++i;
        }
        return i - start;
    };
    const qsizetype intDigits = digits();
    qsizetype fracDigits = 0;
    if (i < body.size() && body[i] == u'.') {
        ++i;
        fracDigits = digits();
    }
    // A digit is needed on at least one side of the point: "5." and ".5" pass, "." and "-" do not.
    if (intDigits + fracDigits == 0) {
        return std::nullopt;
    }
    if (i < body.size() && (body[i] == u'e' || body[i] == u'E')) {
        ++i;
        if (i < body.size() && (body[i] == u'+' || body[i] == u'-')) {
            ++i;
        }
        // An exponent mark without digits, as in "1e+", refuses the whole text.
        if (digits() == 0) {
            return std::nullopt;
        }
    }
    if (i != body.size()) {
        return std::nullopt;
    }
    // The text is plain ASCII now; strtod under the C locale reads it whatever the user's locale.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    // Takes the trimmed text with its sign, not body, so strtod applies the minus itself.
    const QByteArray ascii = s.toLatin1();
    return strtod_l(ascii.constData(), nullptr, cLocale);
}

// Text that does not read as its type is kept as a string instead of being dropped: "2.5" stays a
// string under integer and becomes the number 2.5 under number.
Json castExample(const QString& text, const QString& type) {
    if (type == u"integer") {
        if (const auto whole = parseWholeNumber(text)) {
            return static_cast<std::int64_t>(*whole);
        }
        return utf8(text);
    }
    if (type == u"number") {
        // Whole numbers are tried first so that large ones keep all their digits, which a double
        // can lose beyond 2^53.
        if (const auto whole = parseWholeNumber(text)) {
            return static_cast<std::int64_t>(*whole);
        }
        if (const auto real = parseRealNumber(text)) {
            return *real;
        }
        return utf8(text);
    }
    if (type == u"boolean") {
        // Case is ignored but spaces are not: "TRUE" gives true, while " true" stays a string.
        const QString lower = text.toLower();
        if (lower == u"true") {
            return true;
        }
        if (lower == u"false") {
            return false;
        }
        return utf8(text);
    }
    if (type == u"object" || type == u"array") {
        return tryDecodeJson(text);
    }
    return utf8(text);
}

namespace {

template <typename T> std::optional<QString> exampleOf(const T& item) {
    // The first dictionary entry wins even when its value is empty; the item's own example is then
    // not looked at.
    if (item.isDictionary() && !item.dictionaryEntries().isEmpty()) {
        return item.dictionaryEntries().first().value();
    }
    if (!item.example().isEmpty()) {
        return item.example();
    }
    return std::nullopt;
}

Json objectFromFields(const QList<ApiBodyFieldDefinition>& fields) {
    Json object = newObject(static_cast<size_t>(fields.size()));
    for (const auto& field : fields) {
        // A repeated field name replaces the earlier value and keeps the earlier place.
        object[utf8(field.name())] = bodyFieldExampleValue(field);
    }
    return object;
}

} // namespace

std::optional<QString> parameterExample(const ApiParameterDefinition& parameter) {
    return exampleOf(parameter);
}

std::optional<QString> bodyFieldExample(const ApiBodyFieldDefinition& field) {
    return exampleOf(field);
}

Json bodyFieldExampleValue(const ApiBodyFieldDefinition& field) {
    // The array flag is tested before the type, so the type of an array field plays no part.
    // Arrays show a single sample item, or none when there is no item example: "7" under integer
    // items gives [7].
    if (field.isArray()) {
        if (field.arrayItemType() == u"object") {
            return Json::array({objectFromFields(field.children())});
        }
        if (!field.arrayItemExample().isEmpty()) {
            return Json::array({castExample(field.arrayItemExample(), field.arrayItemType())});
        }
        return Json::array();
    }
    // An object's value comes from its children; an example text on the object field itself is not
    // used.
    if (field.type() == u"object") {
        return objectFromFields(field.children());
    }
    if (const auto example = bodyFieldExample(field)) {
        return castExample(*example, field.type());
    }
    // A field without an example still appears in the sample object, as an empty string whatever
    // its type.
    return "";
}

Json requestExampleBody(const ApiRequestDefinition& request) {
    return objectFromFields(request.bodyFields());
}

bool hasRequestBody(const ApiRequestDefinition& request) {
    const QString& mode = request.bodyMode();
    if (mode == ApiBodyModes::None) {
        return false;
    }
    if (mode == ApiBodyModes::File) {
        return !request.filePath().isEmpty();
    }
    // The query alone decides; variables without a query do not make a body.
    if (mode == ApiBodyModes::GraphQl) {
        return !request.graphqlQuery().isEmpty();
    }
    return !request.bodyFields().isEmpty() || !request.requestBody().isEmpty();
}

QString contentTypeForBodyMode(const QString& bodyMode) {
    if (bodyMode == ApiBodyModes::FormData) {
        return QStringLiteral("multipart/form-data");
    }
    if (bodyMode == ApiBodyModes::UrlEncoded) {
        return QStringLiteral("application/x-www-form-urlencoded");
    }
    if (bodyMode == ApiBodyModes::File) {
        return QStringLiteral("application/octet-stream");
    }
    // JSON and GraphQL bodies both end here. Mode None would too, so a caller tests hasRequestBody
    // first.
    return QStringLiteral("application/json");
}

QString backticked(const QString& text) {
    return QLatin1Char('`') + text + QLatin1Char('`');
}

std::optional<QString> authDocumentation(const ApiAuthConfig& auth, bool usesProjectAuth) {
    if (usesProjectAuth) {
        return QStringLiteral("Uses project auth configuration.");
    }
    const QString& type = auth.type();
    if (type == u"none") {
        return std::nullopt;
    }
    if (type == u"bearer") {
        return QStringLiteral("Bearer token in header ") + backticked(auth.headerName()) +
               QStringLiteral(" with scheme ") + backticked(auth.scheme()) + QLatin1Char('.');
    }
    if (type == u"basic") {
        return QStringLiteral("Basic auth with username and password.");
    }
    if (type == u"apiKey") {
        return QStringLiteral("API key ") + backticked(auth.apiKeyName()) + QStringLiteral(" in ") +
               backticked(auth.apiKeyLocation()) + QLatin1Char('.');
    }
    // A type not listed above documents itself by its bare name.
    return type;
}

QString fieldTypeLabel(const QString& arrayItemType, bool isArray, const QString& type) {
    return isArray ? QStringLiteral("array of ") + arrayItemType : type;
}

// Reduces a field name to ASCII letters and digits, which the pattern for OpenAPI component names
// accepts. "user-- id2" becomes "user id2" and then "UserId2Object".
QString componentBaseName(const QString& fieldName) {
    QString spaced;
    spaced.reserve(fieldName.size());
    bool inRun = false;
    for (const QChar ch : fieldName) {
        const char16_t c = ch.unicode();
        const bool asciiAlnum =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (asciiAlnum) {
            spaced.append(ch);
            inRun = false;
        } else if (!inRun) {
            // A run of other characters gives one space, however long it is.
            spaced.append(QLatin1Char(' '));
            inRun = true;
        }
    }
    const QString trimmed = spaced.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("Field");
    }
    QString name;
    for (const QString& word : trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Just the first letter changes, so "userID" keeps its capitals and gives "UserIDObject".
        name += word.left(1).toUpper() + word.mid(1);
    }
    return name + QStringLiteral("Object");
}

Json& IndexedObject::operator[](const std::string& key) {
    // The current member count is the slot a new name will get; for a known name try_emplace
    // leaves the stored slot alone.
    const auto [it, inserted] = m_index.try_emplace(key, m_members.size());
    if (inserted) {
        m_members.emplace_back(key, Json());
    }
    return m_members[it->second].second;
}

Json IndexedObject::take() {
    Json object = newObject(m_members.size());
    auto& storage = object.get_ref<Json::object_t&>();
    // The names are distinct already, so the members go straight to the ordered storage.
    for (auto& [key, value] : m_members) {
        storage.emplace_back(std::move(key), std::move(value));
    }
    // Both containers are cleared together, since the positions in m_index would otherwise point
    // at slots that are gone.
    m_members.clear();
    m_index.clear();
    return object;
}

Json newObject(size_t capacity) {
    Json object = Json::object();
    object.get_ref<Json::object_t&>().reserve(capacity);
    return object;
}

QString UniqueNames::make(const QString& base) {
    // Bases end in "Object" (or are "Field"), so a numbered name never equals another base.
    int& next = m_next[base];
    // A new base starts at zero, so its first use yields 1 and the plain name, and the second
    // yields 2 and the suffix.
    ++next;
    return next == 1 ? base : base + QString::number(next);
}

} // namespace velmora::docsexport
