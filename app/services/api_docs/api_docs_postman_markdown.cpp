/*
 * Builds the Markdown description of one request as a list of blocks, section by section, and
 * joins them with blank lines. The helpers each return a finished fragment and leave out parts
 * whose data is empty, so the entry point mostly decides which sections appear and in what order.
 * For a request body, the field tree is walked first to give objects and arrays of objects their
 * schema names; the field and schema fragments then look those names up, so nested objects are
 * referred to by name instead of being expanded in place. That lookup goes by field address, which
 * ties the collected data to the request it came from.
 */
#include "services/api_docs/api_docs_postman_markdown.h"

#include "services/api_docs/api_docs_export_shared.h"
#include "utils/unicode_text.h"

#include <unordered_map>

namespace velmora::docsexport {

namespace {

const QString kFence = QStringLiteral("```");

// Borrows the field list from the request's own tree, so it must not outlive the request or any
// change to that tree.
struct SchemaDoc {
    QString name;
    QString description;
    const QList<ApiBodyFieldDefinition>* fields;
};

struct SchemaCollection {
    // Filled in the order in which the Schemas section prints it.
    QList<SchemaDoc> docs;
    // Keyed by the field itself: ids from hand-edited files may repeat or be empty.
    std::unordered_map<const ApiBodyFieldDefinition*, QString> nameByField;
};

// Tells whether a field gets a schema of its own: it needs children, and either it is an object or
// it is an array whose items are objects. An object with no children stays a plain field, since
// its schema would have nothing to list.
bool takesPartInSchemas(const ApiBodyFieldDefinition& field) {
    if (field.children().isEmpty()) {
        return false;
    }
    return field.isArray() ? field.arrayItemType() == u"object" : field.type() == u"object";
}

// Depth first, each object before the objects inside it; names unique within the request.
void collectSchemas(const QList<ApiBodyFieldDefinition>& fields, SchemaCollection& out, UniqueNames& names) {
    for (const auto& field : fields) {
        if (takesPartInSchemas(field)) {
            // The order of the walk decides who asks for a name first: with a "user" object
            // holding "address", followed by a top-level "address", the nested one is named before
            // the top-level one.
            const QString name = names.make(componentBaseName(field.name()));
            out.nameByField[&field] = name;
            out.docs.push_back({name, field.description(), &field.children()});
        }
        // Runs for fields without a schema too, so an object nested under one of them is still
        // found. A field without children ends the recursion.
        collectSchemas(field.children(), out, names);
    }
}

// Every line quoted; a blank line becomes ">  ".
QString infoBlock(const QString& block) {
    const QStringView text(block);
    QString out;
    // Only a hint: 16 extra characters cover the "> " of eight lines, and the string grows by
    // itself beyond that.
    out.reserve(text.size() + 16);
    // Leaves only through the return after the last line, so empty text still gives one quoted
    // line and a trailing newline gives a quoted blank one: "a\n" becomes "> a", then ">  ".
    for (qsizetype start = 0;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView line = text.sliced(start, (end < 0 ? text.size() : end) - start);
        // A blank line keeps its quote mark because a bare one would end the Markdown quote and
        // split the block in two. Whitespace the line held is dropped.
        if (isUnicodeBlank(line)) {
            out += u">  ";
        } else {
            out += u"> ";
            out += line;
        }
        if (end < 0) {
            return out;
        }
        out += u'\n';
        start = end + 1;
    }
}

// The language follows the opening fence directly and is only a label; the text is not checked
// against it.
QString codeBlock(const QString& text, const QString& language = QStringLiteral("json")) {
    return kFence + language + QLatin1Char('\n') + text + QLatin1Char('\n') + kFence;
}

// A cheap test of the first non-blank character only: "{abc" passes although it is not valid JSON,
// while a number or a quoted string does not.
bool looksLikeJson(const QString& text) {
    const QStringView rest = trimUnicodeStart(text);
    return rest.startsWith(u'{') || rest.startsWith(u'[');
}

QString prettyJsonForDocs(const QString& text) {
    // Only an object or an array is re-laid; a text that cannot be one is not decoded at all.
    if (!looksLikeJson(text)) {
        return text;
    }
    // Text that opens like JSON but does not decode to an object or an array falls through and is
    // returned unchanged, so a broken example is still shown as it was typed.
    const Json value = tryDecodeJson(text);
    if (value.is_object() || value.is_array()) {
        return writeJsonQ(value, JsonStyle::Indented);
    }
    return text;
}

std::optional<QString> codeBlockIfJson(const QString& text) {
    const QString pretty = prettyJsonForDocs(text);
    // Text that does not look like JSON comes back unchanged, so both conditions hold for it and
    // the caller shows it inline: 42 gives no block. Malformed text such as "{a" also comes back
    // unchanged but is still fenced, because it starts like JSON.
    if (pretty == text && !looksLikeJson(text)) {
        return std::nullopt;
    }
    return codeBlock(pretty);
}

QString methodBadge(const QString& method) {
    // Makes the match ignore case, so "get" finds the GET badge. A method outside the table is
    // shown in upper case without a coloured mark.
    const QString upper = method.toUpper();
    static const std::pair<const char16_t*, const char16_t*> badges[] = {
        {u"GET", u"🟢 GET"},     {u"POST", u"🟠 POST"},  {u"PUT", u"🟡 PUT"},
        {u"PATCH", u"🟣 PATCH"}, {u"DELETE", u"🔴 DELETE"},
    };
    for (const auto& [name, badge] : badges) {
        if (upper == QStringView(name)) {
            return backticked(QString::fromUtf16(badge));
        }
    }
    return backticked(upper);
}

QString fieldTitle(const QString& name) {
    return QStringLiteral("#### ") + backticked(name.isEmpty() ? QStringLiteral("field") : name);
}

// Both items go through the quoting as one text, so they end up as two lines of the same quote.
QString typeAndRequired(const QString& label, bool required) {
    return infoBlock(QStringLiteral("- **Type:** ") + backticked(label) +
                     QStringLiteral("\n- **Required:** ") +
                     backticked(required ? QStringLiteral("yes") : QStringLiteral("no")));
}

// A template because parameters and body fields are separate types that offer the same accessors.
// Adds nothing unless the item is a dictionary with at least one entry.
template <typename T> void appendAllowedValues(QStringList& lines, const T& item) {
    if (!item.isDictionary() || item.dictionaryEntries().isEmpty()) {
        return;
    }
    // The empty string becomes a blank line once the caller joins the lines with newlines, which
    // sets this heading apart from the text above it.
    lines << QString() << QStringLiteral("**Allowed values**");
    for (const auto& entry : item.dictionaryEntries()) {
        QString line = QStringLiteral("- ") + backticked(entry.value());
        if (!entry.description().isEmpty()) {
            line += QStringLiteral(" - ") + entry.description();
        }
        lines << line;
    }
}

template <typename T> void appendArrayItemLines(QStringList& lines, const T& item) {
    if (!item.arrayItemDescription().isEmpty()) {
        lines << QStringLiteral("- **Array item description:** ") + item.arrayItemDescription();
    }
    if (!item.arrayItemExample().isEmpty()) {
        lines << QStringLiteral("- **Array item example:** ") + backticked(item.arrayItemExample());
    }
}

// The required flag is passed in instead of being read from the parameter, because path parameters
// are documented as required whatever their own flag says.
QString parameterDoc(const ApiParameterDefinition& p, bool required) {
    QStringList lines;
    lines << fieldTitle(p.name());
    lines << typeAndRequired(fieldTypeLabel(p.arrayItemType(), p.isArray(), p.type()), required);
    if (!p.description().isEmpty()) {
        lines << QStringLiteral("**Description**") << p.description();
    }
    appendAllowedValues(lines, p);
    if (p.isArray()) {
        // An array shows the description and example of its items in place of an example for the
        // whole value.
        appendArrayItemLines(lines, p);
    } else if (const auto example = parameterExample(p)) {
        lines << QStringLiteral("- **Example:** ") + backticked(*example);
    }
    return lines.join(QLatin1Char('\n'));
}

// Disabled headers are listed as well and told apart by their status. Placeholders stand in for an
// empty key or value so that the backticks have something to enclose.
QString headerDoc(const ApiKeyValueEntry& header) {
    return QStringLiteral("### ") +
           backticked(header.key().isEmpty() ? QStringLiteral("header") : header.key()) + QLatin1Char('\n') +
           infoBlock(QStringLiteral("- **Value:** ") +
                     backticked(header.value().isEmpty() ? QStringLiteral("-") : header.value()) +
                     QStringLiteral("\n- **Status:** ") +
                     backticked(header.enabled() ? QStringLiteral("enabled") : QStringLiteral("disabled")));
}

QString bodyFieldDoc(const ApiBodyFieldDefinition& field, const SchemaCollection& schemas) {
    // Works only for the very field objects that collectSchemas visited; a copy of a field has
    // another address and would be documented as if it had no schema.
    const auto found = schemas.nameByField.find(&field);
    const std::optional<QString> schemaName =
        found != schemas.nameByField.end() ? std::optional(found->second) : std::nullopt;
    QString label = fieldTypeLabel(field.arrayItemType(), field.isArray(), field.type());
    if (schemaName) {
        // With a schema named Item, an array reads "array of Item" and a single object reads
        // "Item", in place of the general type label.
        label = field.isArray() ? QStringLiteral("array of ") + *schemaName : *schemaName;
    }
    QStringList lines;
    lines << fieldTitle(field.name()) << typeAndRequired(label, field.required());
    if (!field.description().isEmpty()) {
        lines << QStringLiteral("**Description**") << field.description();
    }
    appendAllowedValues(lines, field);
    if (field.isArray()) {
        appendArrayItemLines(lines, field);
        if (schemaName) {
            lines << QStringLiteral("- **Array item schema:** ") + backticked(*schemaName);
        }
    } else if (schemaName) {
        // A field with a schema gets a reference and no example, since the Schemas section lists
        // its fields.
        lines << QStringLiteral("- **Schema:** ") + backticked(*schemaName);
    } else if (const auto example = bodyFieldExample(field)) {
        // An object or array example gets a fenced block because its indented form spans several
        // lines; a plain value stays inline in backticks.
        if (const auto block = codeBlockIfJson(*example)) {
            lines << QString() << QStringLiteral("**Example**") << *block;
        } else {
            lines << QStringLiteral("- **Example:** ") + backticked(*example);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString schemaDoc(const SchemaDoc& doc, const SchemaCollection& schemas) {
    QStringList lines;
    lines << QStringLiteral("#### ") + backticked(doc.name);
    lines << infoBlock(QStringLiteral("- **Type:** ") + backticked(QStringLiteral("object")));
    // Trimmed first, so a description made only of whitespace adds no heading.
    const QString description = trimUnicode(doc.description);
    if (!description.isEmpty()) {
        lines << QStringLiteral("**Description**") << description;
    }
    lines << QString() << QStringLiteral("**Fields**");
    // Does not recurse: a nested object prints just its schema's name here and has its own entry
    // in the collection, so each schema's text stays one level deep.
    for (const auto& field : *doc.fields) {
        lines << bodyFieldDoc(field, schemas);
    }
    return lines.join(QLatin1Char('\n'));
}

QString responseDoc(const ApiResponseDefinition& response) {
    QStringList lines;
    lines << QStringLiteral("### ") + backticked(QString::number(response.statusCode())) + QLatin1Char(' ') +
                 response.description();
    if (!response.bodyExample().isEmpty()) {
        lines << QString() << QStringLiteral("**Example body**")
              << codeBlock(prettyJsonForDocs(response.bodyExample()));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString postmanRequestDescription(const ApiRequestDefinition& request) {
    QStringList blocks;
    blocks << QStringLiteral("# ") + request.name();
    if (!request.description().isEmpty()) {
        blocks << request.description();
    }
    QStringList overview;
    overview << QStringLiteral("- **Method:** ") + methodBadge(request.method());
    overview << QStringLiteral("- **Path:** ") + backticked(request.path());
    if (!isUnicodeBlank(request.group())) {
        overview << QStringLiteral("- **Collection:** ") + backticked(request.group());
    }
    blocks << QStringLiteral("---") << QStringLiteral("## Overview")
           << infoBlock(overview.join(QLatin1Char('\n')));
    // Shows the method as the request holds it, whereas the badge above puts it in upper case.
    blocks << QStringLiteral("### Endpoint")
           << codeBlock(request.method() + QLatin1Char(' ') + request.path(), QStringLiteral("http"));
    if (const auto auth = authDocumentation(request.authConfig(), request.useProjectAuth())) {
        blocks << QStringLiteral("---") << QStringLiteral("## Auth") << infoBlock(*auth);
    }
    if (!request.pathParams().isEmpty()) {
        blocks << QStringLiteral("---") << QStringLiteral("## Path Params");
        for (const auto& p : request.pathParams()) {
            blocks << parameterDoc(p, true);
        }
    }
    if (!request.queryParams().isEmpty()) {
        blocks << QStringLiteral("---") << QStringLiteral("## Query Params");
        for (const auto& p : request.queryParams()) {
            blocks << parameterDoc(p, p.required());
        }
    }
    if (!request.headers().isEmpty()) {
        blocks << QStringLiteral("---") << QStringLiteral("## Headers");
        for (const auto& header : request.headers()) {
            blocks << headerDoc(header);
        }
    }
    // Guards the fields and schemas too: body fields defined on a request that counts as having no
    // body are left out.
    if (hasRequestBody(request)) {
        blocks << QStringLiteral("---") << QStringLiteral("## Request Body")
               << infoBlock(QStringLiteral("- **Mode:** ") + backticked(request.bodyMode()) +
                            QStringLiteral("\n- **Content-Type:** ") +
                            backticked(contentTypeForBodyMode(request.bodyMode())));
        if (request.bodyMode() == ApiBodyModes::Json && !request.requestBody().isEmpty()) {
            blocks << QStringLiteral("### JSON Template")
                   << codeBlock(prettyJsonForDocs(request.requestBody()));
        }
        // Must be filled before the first field is documented, or the fields would find no schema
        // names. Both objects are local, so names are unique within this request only and do not
        // depend on other requests.
        SchemaCollection schemas;
        UniqueNames names;
        collectSchemas(request.bodyFields(), schemas, names);
        if (!request.bodyFields().isEmpty()) {
            blocks << QStringLiteral("### Fields");
            for (const auto& field : request.bodyFields()) {
                blocks << bodyFieldDoc(field, schemas);
            }
        }
        if (!schemas.docs.isEmpty()) {
            blocks << QStringLiteral("### Schemas");
            for (const auto& doc : schemas.docs) {
                // Parents come before the objects inside them, so a schema is normally referred to
                // before it is described.
                blocks << schemaDoc(doc, schemas);
            }
        }
    }
    if (!request.responses().isEmpty()) {
        blocks << QStringLiteral("---") << QStringLiteral("## Responses");
        for (const auto& response : request.responses()) {
            blocks << responseDoc(response);
        }
    }
    // The blank line between blocks matters for the "---" rules: placed directly under a line of
    // text, Markdown would read one as the underline of a heading.
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace velmora::docsexport
