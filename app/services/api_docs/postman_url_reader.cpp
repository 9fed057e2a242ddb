/*
 * Splits the URL of a Postman request into base address, path, query entries and path variables.
 * parseUrl takes the raw text, or builds one from the URL's parts, cuts off the base and then the
 * query, and hands what remains to pathWith. The JSON values it reads go through one
 * SharedShortTexts, so equal short strings can share one QString across calls.
 */
#include "services/api_docs/postman_url_reader.h"

#include "models/api_docs/api_docs_json_read.h"
#include "models/text_form.h"
#include "utils/unicode_text.h"

#include <vector>

namespace velmora::postman {

namespace {

// An object is read through its "content", then through its "raw"; one with neither gives an empty
// text. The table is passed down the recursion, so nested short strings are shared too.
QString textOf(const Json* value, SharedShortTexts* shared) {
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (value->is_string() && shared != nullptr) {
        const auto& utf8 = value->get_ref<const std::string&>();
        if (!utf8.empty() && utf8.size() <= SharedShortTexts::kLongest) {
            return shared->shortText(utf8);
        }
    }
    if (value->is_object()) {
        const Json* content = jsonMember(*value, "content");
        if (content != nullptr && !content->is_null()) {
            return textOf(content, shared);
        }
        return textOf(jsonMember(*value, "raw"), shared);
    }
    return textOrJson(*value);
}

} // namespace

QString SharedShortTexts::text(const Json* value) {
    return textOf(value, this);
}

QString SharedShortTexts::shortText(const std::string& utf8) {
    if (const auto found = m_texts.find(utf8); found != m_texts.end()) {
        return found->second;
    }
    QString made = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // A full table still answers for the texts it holds; new ones are made and returned but not
    // kept, which bounds its memory.
    if (m_texts.size() < kMost) {
        m_texts.emplace(utf8, made);
    }
    return made;
}

QString text(const Json* value) {
    return textOf(value, nullptr);
}

namespace {

// The length of a "{{name}}" reference starting at `at`, or 0, given the first "}" at or after
// at + 2. A name runs to that "}" and may hold "{"; a second "}" must follow it.
qsizetype referenceLengthAt(QStringView s, qsizetype at, qsizetype firstClose) {
    if (at + 1 >= s.size() || s[at] != u'{' || s[at + 1] != u'{') {
        return 0;
    }
    // The first test covers both a missing "}" (-1) and an empty name: "{{}}" is no reference. For
    // "{{a}}" at 0 the first "}" is at 3, so the length is 5.
    if (firstClose <= at + 2 || firstClose + 1 >= s.size() || s[firstClose + 1] != u'}') {
        return 0;
    }
    return firstClose + 2 - at;
}

// The length of a reference at the start of the text, or 0.
qsizetype variableReferenceLength(QStringView s) {
    return referenceLengthAt(s, 0, s.indexOf(u'}', 2));
}

// Each "{{name}}" with a known name replaced, the leftmost match first. The first "}" after a
// position is found once for a whole run of positions, so a text of many "{" costs one pass.
QString replaceVariables(const QString& path, const Variables& variables) {
    QString out;
    out.reserve(path.size());
    qsizetype close = -1; // the first "}" at or after i + 2, once looked for
    qsizetype i = 0;
    while (i < path.size()) {
        // A found "}" is of use only while it lies at or after i + 2. In "{a}{{b}}" the one at 2
        // serves i = 0; at i = 1 it is dropped and the search finds the one at 6.
        if (close >= 0 && close < i + 2) {
            close = -1;
        }
        if (close < 0) {
            close = path.indexOf(u'}', i + 2);
            if (close < 0) {
                break; // no reference can start from here on
            }
        }
        const qsizetype length = referenceLengthAt(path, i, close);
        if (length == 0) {
            out.append(path[i]);
            ++i;
            continue;
        }
        const QString name = path.mid(i + 2, length - 4);
        const auto found = variables.find(name);
        // An unknown reference stays as written. A value put in is not scanned again, so variables
        // that name each other cannot loop.
        out += found != variables.end() ? found->second : path.mid(i, length);
        i += length;
    }
    // Copies the tail left by the early break; after a full pass it is empty.
    out += QStringView(path).sliced(i);
    return out;
}

// Postman's ":name" path variables become our "{name}" placeholders. Segment by segment into one
// text: a list of the segments of a long path would cost many times the path.
QString placeholdersFromPathVariables(const QString& path) {
    if (!path.contains(u':')) {
        return path;
    }
    QString out;
    out.reserve(path.size() + 16);
    for (qsizetype start = 0;;) {
        const qsizetype end = path.indexOf(u'/', start);
        const QStringView segment = QStringView(path).sliced(start, (end < 0 ? path.size() : end) - start);
        // A lone ":" is kept as it is. "/users/:id/x" becomes "/users/{id}/x".
        if (segment.size() > 1 && segment.startsWith(u':')) {
            out += u'{';
            out += segment.sliced(1);
            out += u'}';
        } else {
            out += segment;
        }
        if (end < 0) {
            return out;
        }
        out += u'/';
        start = end + 1;
    }
}

// A value that is no array is taken as the whole text, without the separator. In an array, an
// object part gives its "value": ["v1", {"value": "users"}] joined with "/" is "v1/users".
QString joinedParts(const Json* value, const QString& separator, SharedShortTexts& texts) {
    if (value == nullptr) {
        return {};
    }
    if (!value->is_array()) {
        return texts.text(value);
    }
    QStringList parts;
    for (const auto& part : *value) {
        parts << (part.is_object() ? texts.text(part, "value") : texts.text(&part));
    }
    return parts.join(separator);
}

// A URL object without "raw" still names its host, path and query in parts.
QString rawFromParts(const Json& url, SharedShortTexts& texts) {
    QString raw;
    const QString protocol = texts.text(url, "protocol");
    const QString host = joinedParts(jsonMember(url, "host"), QStringLiteral("."), texts);
    // Protocol and port count only beside a host; without one the result is just the path.
    if (!host.isEmpty()) {
        raw = (protocol.isEmpty() ? QString() : protocol + QStringLiteral("://")) + host;
        const QString port = texts.text(url, "port");
        if (!port.isEmpty()) {
            raw += QLatin1Char(':') + port;
        }
    }
    const QString path = joinedParts(jsonMember(url, "path"), QStringLiteral("/"), texts);
    if (!path.isEmpty()) {
        raw += (path.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + path;
    }
    return raw;
}

// Appends in list order and keeps duplicate keys; items that are no object or have no key are
// skipped. Without readDisabled each entry counts as enabled.
void readEntries(const Json* list, QList<QueryEntry>& out, bool readDisabled, SharedShortTexts& texts) {
    if (list == nullptr || !list->is_array()) {
        return;
    }
    for (const auto& item : *list) {
        if (!item.is_object()) {
            continue;
        }
        QueryEntry entry{texts.text(item, "key"), texts.text(item, "value"), texts.text(item, "description"),
                         false};
        if (entry.key.isEmpty()) {
            continue;
        }
        const Json* disabled = jsonMember(item, "disabled");
        entry.disabled =
            readDisabled && disabled != nullptr && disabled->is_boolean() && disabled->get<bool>();
        out.push_back(std::move(entry));
    }
}

} // namespace

ParsedUrl parseUrl(const Json* url, const Variables& variables, SharedShortTexts& texts) {
    const Json* object = url != nullptr && url->is_object() ? url : nullptr;
    QString raw;
    if (url != nullptr && url->is_string()) {
        raw = texts.text(url);
    } else if (object != nullptr) {
        raw = texts.text(*object, "raw");
        if (isUnicodeBlank(raw)) {
            raw = rawFromParts(*object, texts);
        }
    }
    raw = trimUnicode(raw);

    ParsedUrl parsed;
    QString rest = raw;
    // The reference must be at the very start, hence the trim before. "{{base}}/v1" gives the
    // variable "base" and the rest "/v1"; an unknown variable leaves baseUrl empty but its name is
    // still recorded.
    if (const qsizetype length = variableReferenceLength(raw); length > 0) {
        parsed.baseVariable = raw.mid(2, length - 4);
        const auto found = variables.find(*parsed.baseVariable);
        parsed.baseUrl = found != variables.end() ? found->second : QString();
        rest = raw.mid(length);
    } else {
        const qsizetype schemeLength = raw.startsWith(u"http://") ? 7 : raw.startsWith(u"https://") ? 8 : 0;
        if (schemeLength > 0 && raw.size() > schemeLength && raw[schemeLength] != u'/') {
            qsizetype end = raw.indexOf(u'/', schemeLength);
            if (end < 0) {
                end = raw.size();
            }
            parsed.baseUrl = raw.left(end);
            rest = raw.mid(end);
        }
    }

    QString queryText;
    // Cut before the path is built, so that no query text ends up in it.
    if (const qsizetype mark = rest.indexOf(u'?'); mark >= 0) {
        queryText = rest.mid(mark + 1);
        rest = rest.left(mark);
    }

    const Json* queryList = object != nullptr ? jsonMember(*object, "query") : nullptr;
    // A filled list wins over the query in the raw text, as reading both would double the entries.
    // Only the list carries descriptions and disabled flags.
    if (queryList != nullptr && queryList->is_array() && !queryList->empty()) {
        readEntries(queryList, parsed.query, true, texts);
    } else if (!queryText.isEmpty()) {
        for (const QString& piece : queryText.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c", while "flag" gets
            // an empty value.
            const qsizetype eq = piece.indexOf(u'=');
            parsed.query.push_back(eq < 0 ? QueryEntry{piece, {}, {}, false}
                                          : QueryEntry{piece.left(eq), piece.mid(eq + 1), {}, false});
        }
    }
    if (object != nullptr) {
        readEntries(jsonMember(*object, "variable"), parsed.pathVariables, false, texts);
    }

    QString path = isUnicodeBlank(rest) ? QStringLiteral("/") : rest;
    // Kept before replacement, so pathWith can be run again on it with other variables.
    if (path.contains(u"{{")) {
        parsed.pathWithReferences = path;
    }
    parsed.path = pathWith(path, variables);
    return parsed;
}

// Variables are replaced first, so a value can itself bring in a path variable: with seg as ":id",
// "/{{seg}}/x" becomes "/:id/x" and then "/{id}/x". The result starts with "/" even for an empty
// input.
QString pathWith(const QString& pathWithReferences, const Variables& variables) {
    QString path = placeholdersFromPathVariables(replaceVariables(pathWithReferences, variables));
    if (!path.startsWith(QLatin1Char('/'))) {
        path.prepend(QLatin1Char('/'));
    }
    return path;
}

} // namespace velmora::postman
