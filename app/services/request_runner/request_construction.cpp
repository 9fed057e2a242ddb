// Building a documented request: its URL, its headers and the body text the payload dialog
// starts from.

#include "services/request_runner/request_runner_service.h"

#include <cmath>

namespace velmora {

namespace {

// Accepts ASCII digits only, where QChar::isDigit would also take digits of other scripts. Empty
// text is refused, which is what makes a lone sign or an exponent without digits fail in
// isDecimal.
bool isDigits(QStringView s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Removes at most one sign, so "+-5" becomes "-5" and then fails isDigits.
QStringView withoutSign(QStringView s) {
    return !s.isEmpty() && (s.front() == u'+' || s.front() == u'-') ? s.mid(1) : s;
}

// A decimal number as JSON writes them, with an optional "+" and a bare leading or trailing point
// also taken; no "nan", "inf" or hexadecimal.
bool isDecimal(QStringView s) {
    // For "-1.5e+3" the sign goes first, the exponent "+3" is reduced to "3" and passes, and the
    // mantissa "1.5" splits into "1" and "5". ".5" and "5." pass with one side empty, while "."
    // fails because both are.
    s = withoutSign(s);
    const qsizetype e = s.indexOf(u'e', 0, Qt::CaseInsensitive);
    const QStringView mantissa = e < 0 ? s : s.left(e);
    if (e >= 0 && !isDigits(withoutSign(s.mid(e + 1)))) {
        return false;
    }
    const qsizetype point = mantissa.indexOf(u'.');
    if (point < 0) {
        return isDigits(mantissa);
    }
    const QStringView whole = mantissa.left(point);
    const QStringView fraction = mantissa.mid(point + 1);
    return (whole.isEmpty() || isDigits(whole)) && (fraction.isEmpty() || isDigits(fraction)) &&
           !(whole.isEmpty() && fraction.isEmpty());
}

// Gives an example text the JSON type its field declares, falling back to zero or false when the
// text does not fit. Only the numeric branches use the trimmed text: " true" with its leading
// space is false, and other types keep their spaces.
Json coerce(const QString& type, const QString& example) {
    const QString text = example.trimmed();
    if (type == QLatin1String("integer")) {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        // Both tests are needed: the digit test limits the notation, and ok catches overflow.
        // "9223372036854775808" is all digits but one past the qlonglong maximum, so it becomes 0.
        return isDigits(withoutSign(text)) && ok ? Json(value) : Json(0);
    }
    if (type == QLatin1String("number") || type == QLatin1String("float")) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        // A value that JSON cannot hold (out of range) is written as 0.0 like one that is no number.
        return isDecimal(text) && ok && std::isfinite(value) ? Json(value) : Json(0.0);
    }
    if (type == QLatin1String("boolean")) {
        return Json(example.toLower() == QLatin1String("true"));
    }
    return jsonFrom(example);
}

// Builds an object from the field tree, calling itself for nested fields. Unnamed fields are
// skipped, and a later field with the same name overwrites the earlier one.
Json exampleFromFields(const QList<ApiBodyFieldDefinition>& fields) {
    Json out = Json::object();
    for (const ApiBodyFieldDefinition& f : fields) {
        if (f.name().isEmpty()) {
            continue;
        }
        Json value;
        // The array test comes first, so an array field that also has children is written from its
        // item example alone. That item does not pass through coerce, so the field's type is not
        // applied to it. Without an item example the array stays empty.
        if (f.isArray()) {
            value = Json::array();
            if (!f.arrayItemExample().isEmpty()) {
                value.push_back(jsonFrom(f.arrayItemExample()));
            }
        } else if (!f.children().isEmpty()) {
            value = exampleFromFields(f.children());
        } else {
            value = coerce(f.type(), f.example());
        }
        out[f.name().toStdString()] = std::move(value);
    }
    return out;
}

} // namespace

// Returns a reference into one of the two arguments, so the chosen one must outlive its use.
// execute passes objects held by the run for this reason.
const ApiAuthConfig& RequestRunnerService::effectiveAuth(const ApiDocumentationProject& project,
                                                         const ApiRequestDefinition& request) {
    return request.useProjectAuth() ? project.authConfig() : request.authConfig();
}

// Fills the path placeholders, joins the result to the base URL, parses it and then merges in the
// documented query parameters. Throws RequestBuildError when the text does not parse as a URL.
HttpUrl RequestRunnerService::buildUri(const ApiRequestDefinition& request,
                                       const ApiDocumentationProject& project,
                                       const OrderedStringMap& pathValues,
                                       const OrderedStringMap& queryValues) {
    QString path = request.path().trimmed();
    if (path.isEmpty()) {
        path = QStringLiteral("/");
    }
    for (const ApiParameterDefinition& p : request.pathParams()) {
        if (p.name().isEmpty()) {
            continue;
        }
        // The example is used only when no value was entered for the name; an entered empty string
        // still wins. With id entered as 42, "/users/{id}" becomes "/users/42", and a placeholder
        // with no matching parameter stays in the path.
        const QString value = pathValues.value(p.name()).value_or(p.example());
        path.replace(QLatin1Char('{') + p.name() + QLatin1Char('}'),
                     QString::fromLatin1(UrlEncoding::component(value)));
    }
    QString text = path;
    const QString base = project.baseUrl().trimmed();
    // A path that is already an absolute URL ignores the project's base. The prefix comparison is
    // case-sensitive.
    if (!path.startsWith(QLatin1String("http://")) && !path.startsWith(QLatin1String("https://")) &&
        !base.isEmpty()) {
        // Leaves exactly one slash at the joint: "v1/" with "/users" loses one, "v1" with "users"
        // gains one, and the mixed cases are joined as they are.
        const bool baseSlash = base.endsWith(QLatin1Char('/'));
        const bool pathSlash = path.startsWith(QLatin1Char('/'));
        if (baseSlash && pathSlash) {
            text = base.chopped(1) + path;
        } else if (baseSlash != pathSlash) {
            text = base + path;
        } else {
            text = base + QLatin1Char('/') + path;
        }
    }
    auto parsed = HttpUrl::parse(text);
    if (const auto* problem = std::get_if<QString>(&parsed)) {
        throw RequestBuildError(*problem);
    }
    HttpUrl url = std::get<HttpUrl>(std::move(parsed));
    OrderedStringMap documented;
    for (const ApiParameterDefinition& p : request.queryParams()) {
        if (!p.name().isEmpty()) {
            documented.set(p.name(), queryValues.value(p.name()).value_or(p.example()));
        }
    }
    // Skipped without documented parameters because setQueryValues decodes and re-encodes the
    // whole query; this way a query typed into the path keeps its spelling.
    if (!documented.isEmpty()) {
        setQueryValues(url, documented);
    }
    return url;
}

// Sets each value in the URL's query, keeping the position of a name that is already there and
// dropping its repeats. Setting a to 9 in "a=1&b=2&a=3" gives "a=9&b=2"; a new name goes to the
// end.
void RequestRunnerService::setQueryValues(HttpUrl& url, const OrderedStringMap& values) {
    QList<std::pair<QString, QString>> pairs;
    if (const auto query = url.query()) {
        for (const QByteArray& piece : query->split('&')) {
            if (piece.isEmpty()) {
                continue;
            }
            // A piece without "=" is a name with an empty value, so "flag" is written back as
            // "flag=".
            const qsizetype eq = piece.indexOf('=');
            pairs.append({UrlEncoding::formDecode(eq < 0 ? piece : piece.left(eq)),
                          eq < 0 ? QString() : UrlEncoding::formDecode(piece.mid(eq + 1))});
        }
    }
    for (const auto& [name, value] : values.entries()) {
        const auto first =
            std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
        if (first == pairs.end()) {
            pairs.append({name, value});
            continue;
        }
        first->second = value;
        // The position is kept as an index because removeAt invalidates the iterator. Walking down
        // from the end means a removal does not shift the entries still to be checked, and
        // stopping above keep preserves the one just updated.
        const qsizetype keep = first - pairs.begin();
        for (qsizetype i = pairs.size() - 1; i > keep; --i) {
            if (pairs[i].first == name) {
                pairs.removeAt(i);
            }
        }
    }
    QByteArray query;
    for (const auto& [name, value] : pairs) {
        if (!query.isEmpty()) {
            query += '&';
        }
        query += UrlEncoding::form(name) + '=' + UrlEncoding::form(value);
    }
    url.setQuery(query);
}

// Order matters: enabled documented headers go in first, then authentication, which replaces a
// documented value under the same key, and Accept last, only if neither supplied one.
OrderedStringMap RequestRunnerService::buildHeaders(const ApiDocumentationProject& project,
                                                    const ApiRequestDefinition& request) {
    OrderedStringMap headers;
    for (const ApiKeyValueEntry& e : request.headers()) {
        if (e.enabled() && !e.key().isEmpty()) {
            headers.set(e.key(), e.value());
        }
    }
    const ApiAuthConfig& auth = effectiveAuth(project, request);
    const QString& type = auth.type();
    if (type == QLatin1String("bearer") && !auth.token().isEmpty()) {
        // A scheme of "Token" with token "abc" gives "Token abc"; an empty scheme falls back to
        // "Bearer".
        headers.set(authName(auth), (auth.scheme().isEmpty() ? QStringLiteral("Bearer") : auth.scheme()) +
                                        QLatin1Char(' ') + auth.token());
    } else if (type == QLatin1String("basic") && (!auth.username().isEmpty() || !auth.password().isEmpty())) {
        // Either half may be empty, but not both. User "a" with password "b" is joined as "a:b"
        // and encoded to "YTpi".
        headers.set(authName(auth),
                    QStringLiteral("Basic ") +
                        QString::fromLatin1(
                            (auth.username() + QLatin1Char(':') + auth.password()).toUtf8().toBase64()));
    } else if (type == QLatin1String("apiKey") && !auth.apiKey().isEmpty() &&
               auth.apiKeyLocation() != QLatin1String("query")) {
        // A key meant for the query does not come here; execute puts it into the URL through
        // setQueryValues.
        headers.set(authName(auth), auth.apiKey());
    }
    if (!hasHeader(headers, u"accept")) {
        headers.set(QStringLiteral("Accept"), QStringLiteral("*/*"));
    }
    return headers;
}

// Gives the header name for the authentication type, or for an API key in the query the parameter
// name. An empty result means a type that adds no header, and execute then lists no credential
// header.
QString RequestRunnerService::authName(const ApiAuthConfig& auth) {
    const QString& type = auth.type();
    if (type == QLatin1String("bearer")) {
        return auth.headerName().isEmpty() ? QStringLiteral("Authorization") : auth.headerName();
    }
    if (type == QLatin1String("basic")) {
        return QStringLiteral("Authorization");
    }
    if (type == QLatin1String("apiKey")) {
        return auth.apiKeyName().isEmpty() ? QStringLiteral("X-API-Key") : auth.apiKeyName();
    }
    return {};
}

// HTTP header names are case-insensitive, so "accept" in the documentation must suppress the
// default "Accept".
bool RequestRunnerService::hasHeader(const OrderedStringMap& headers, QStringView name) {
    const auto& entries = headers.entries();
    return std::any_of(entries.begin(), entries.end(),
                       [name](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

// Reads the "name=value" lines that buildBodyText writes. Blank lines, lines starting with "#" and
// lines without a name before "=" are skipped. Only the first "=" splits, so "a = b=c" yields "a"
// and "b=c". Repeated names are kept in order.
QList<std::pair<QString, QString>> RequestRunnerService::parsePairs(const QString& text) {
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QList<std::pair<QString, QString>> pairs;
    for (const QString& raw : lines.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || eq <= 0) {
            continue;
        }
        pairs.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return pairs;
}

// Judges by the end of the name alone, ignoring case, and does not look at the contents:
// "Photo.JPG" is image/jpeg. Anything unlisted is sent as plain bytes.
QString RequestRunnerService::mimeForPath(const QString& path) {
    static const std::pair<const char*, const char*> table[] = {
        {".json", "application/json"}, {".xml", "application/xml"}, {".txt", "text/plain"},
        {".log", "text/plain"},        {".csv", "text/csv"},        {".png", "image/png"},
        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},     {".gif", "image/gif"},
        {".webp", "image/webp"},       {".pdf", "application/pdf"},
    };
    const QString lower = path.toLower();
    for (const auto& [suffix, type] : table) {
        if (lower.endsWith(QLatin1String(suffix))) {
            return QString::fromLatin1(type);
        }
    }
    return QStringLiteral("application/octet-stream");
}

// Produces the text that buildBodyBytes later takes back as editedText, so the two must agree on
// the format for each mode. A stored JSON body is returned untouched; the example built from
// fields is used only when that body is blank.
QString RequestRunnerService::buildBodyText(const ApiRequestDefinition& request) {
    const QString& mode = request.bodyMode();
    if (mode == ApiBodyModes::Json) {
        return request.requestBody().trimmed().isEmpty()
                   ? writeJsonQ(exampleFromFields(request.bodyFields()), JsonStyle::Indented)
                   : request.requestBody();
    }
    if (mode == ApiBodyModes::GraphQl) {
        Json body = Json::object();
        body["query"] = jsonFrom(request.graphqlQuery());
        const QString variables = request.graphqlVariables().trimmed();
        if (!variables.isEmpty()) {
            // Variables that parse are embedded as JSON; text that does not parse goes in through
            // jsonFrom, so it still shows in the body. Blank variables leave the key out
            // altogether.
            const auto parsed = tryParseJson(variables);
            body["variables"] = parsed ? *parsed : jsonFrom(variables);
        }
        return writeJsonQ(body, JsonStyle::Indented);
    }
    if (mode == ApiBodyModes::UrlEncoded || mode == ApiBodyModes::FormData) {
        QStringList lines;
        for (const ApiBodyFieldDefinition& f : request.bodyFields()) {
            // File fields have no line in the text; buildBodyBytes takes them straight from the
            // request through fileFields.
            if (f.name().isEmpty() || f.type() == QLatin1String("file")) {
                continue;
            }
            const QString value = !f.example().isEmpty() ? f.example()
                                  : f.isArray()          ? f.arrayItemExample()
                                                         : QString();
            lines.append(f.name() + QLatin1Char('=') + value);
        }
        return lines.join(QLatin1Char('\n'));
    }
    return {};
}

} // namespace velmora
