/*
 * Turns JSON or plain text into styled lines for display. For the tree, a text is parsed once into
 * a shared constant value, and lines, containerPaths and pathsToOpen then walk that value with
 * stacks of their own, agreeing on paths such as "$.items[2]" and on the depth limit. Source text
 * takes another road: it is split at line feeds and coloured by a tokenizer that needs no valid
 * JSON. Long source lines may store only restart marks, from which colouredRunsIn later colours
 * the requested part.
 */
#include "models/code_lines.h"

#include "platform/json/json_utf8.h"
#include "utils/unicode_text.h"

#include <string>
#include <utility>

namespace velmora {

namespace {

// Builds the value from the reader's events with a stack of its own. A value deeper than the
// limit becomes a discarded marker and everything inside it is skipped unread.
class CappedBuilder {
public:
    // A negative limit would become a huge size_t and so lift the cap.
    explicit CappedBuilder(int maxDepth) : m_maxDepth(size_t(maxDepth)) {}

    // NOLINTBEGIN(readability-identifier-naming): the names are the library's SAX interface

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(Json(v)); }
    bool string(std::string& v) { return put(Json(std::move(v))); }
    // Returning false stops the parse.
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    // A repeated name points target back at its first member, so the last value wins in the first
    // position: {"a":1,"b":2,"a":3} gives a = 3, then b = 2. While skipping, the top frame is not
    // the owner of the name, so nothing is recorded.
    bool key(std::string& name) {
        if (m_skip > 0) {
            return true;
        }
        Frame& f = m_stack.back();
        for (size_t i = 0; i < f.members.size(); ++i) {
            if (f.members[i].first == name) {
                f.target = i;
                return true;
            }
        }
        f.target = f.members.size();
        f.members.emplace_back(std::move(name), Json());
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
    // NOLINTEND(readability-identifier-naming)

    Json& result() { return m_result; }

private:
    // An array fills items, an object fills members. target is the member that the next value
    // belongs to; key sets it before that value arrives.
    struct Frame {
        bool isObject;
        Json::array_t items;
        std::vector<std::pair<std::string, Json>> members;
        size_t target = 0;
    };

    // The stack size is the depth of the value about to be placed, with the root at 0. With a
    // limit of 2, depths 0 to 2 are kept and a value at depth 3 becomes a marker.
    bool tooDeep() const { return m_stack.size() > m_maxDepth; }
    bool open(bool isObject) {
        if (m_skip > 0) {
            ++m_skip;
            return true;
        }
        if (tooDeep()) {
            // The marker must be put before m_skip is set, because put drops whatever arrives
            // while skipping. From then on m_skip counts the open containers inside the skipped
            // one, itself included, and its own closing event brings the count back to 0.
            put(Json(Json::value_t::discarded));
            m_skip = 1;
            return true;
        }
        m_stack.push_back(Frame{isObject, {}, {}, 0});
        return true;
    }
    bool close() {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        // The frame is taken off before put runs, so the finished container lands in its parent,
        // or in m_result when it was the root.
        Frame f = std::move(m_stack.back());
        m_stack.pop_back();
        if (!f.isObject) {
            return put(Json(std::move(f.items)));
        }
        Json object(Json::value_t::object);
        auto& storage = object.get_ref<Json::object_t&>();
        storage.reserve(f.members.size());
        for (auto& [name, value] : f.members) {
            // Appending without a search is enough here, as key has already merged repeated names.
            storage.emplace_back(std::move(name), std::move(value));
        }
        return put(std::move(object));
    }
    bool put(Json&& value) {
        if (m_skip > 0) {
            return true;
        }
        if (tooDeep()) {
            value = Json(Json::value_t::discarded);
        }
        if (m_stack.empty()) {
            m_result = std::move(value);
        } else if (Frame& f = m_stack.back(); f.isObject) {
            f.members[f.target].second = std::move(value);
        } else {
            f.items.push_back(std::move(value));
        }
        return true;
    }

    size_t m_maxDepth;
    size_t m_skip = 0;
    std::vector<Frame> m_stack;
    Json m_result;
};

// A text as a JSON literal; most keys and values need no escape, so they skip the writer.
QString quoted(const std::string& s) {
    for (const char c : s) {
        // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
        // negative, fall below 0x20 and send such texts to the slower writer.
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return writeJsonQ(Json(s));
        }
    }
    QString out;
    out.reserve(qsizetype(s.size()) + 2);
    out += u'"';
    out += QString::fromUtf8(s.data(), qsizetype(s.size()));
    out += u'"';
    return out;
}

// Has to accept the same containers that get a toggle in lines. Empty ones take a single line and
// so have nothing to fold.
bool foldable(const Json& v, int depth) {
    return v.is_structured() && !v.empty() && !v.is_discarded() && depth <= JsonTreeDocument::kMaxDepth;
}

// The container must be an object or array with i below its size. An array element sets the key to
// null, which childPath and addKey take as "no name". The key and the child point into the
// container and live only as long as it does.
const Json& childAt(const Json& container, size_t i, const std::string** key) {
    if (container.is_object()) {
        const auto& member = *(container.get_ref<const Json::object_t&>().begin() + std::ptrdiff_t(i));
        *key = &member.first;
        return member.second;
    }
    *key = nullptr;
    return container.get_ref<const Json::array_t&>()[i];
}

// From "$", the key "items" gives "$.items", and index 2 below it gives "$.items[2]".
QString childPath(const QString& parent, const std::string* key, size_t index) {
    if (key) {
        return parent + u'.' + QString::fromStdString(*key);
    }
    return parent + u'[' + QString::number(index) + u']';
}

class LineWriter {
public:
    // The reference holds until the next begin, which may move the lines to new memory.
    CodeLine& begin(int depth) {
        m_out.lines.push_back(CodeLine{});
        CodeLine& line = m_out.lines.back();
        line.depth = depth;
        return line;
    }
    static void add(CodeLine& line, const QString& text, CodeStyle style, bool searchable = false) {
        // The run has to be recorded before the text grows, since its start is the current length.
        // The key "id" gives a run at 0 of length 4, quotes included, and the ": " after it a run
        // at 4 of length 2.
        line.runs.push_back(CodeRun{line.text.size(), text.size(), style, searchable});
        line.text += text;
    }
    static void addKey(CodeLine& line, const std::string* key) {
        if (key) {
            add(line, quoted(*key), CodeStyle::key, true);
            add(line, QStringLiteral(": "), CodeStyle::punct);
        }
    }
    CodeLines& out() { return m_out; }

private:
    CodeLines m_out;
};

// Called for scalars that are not markers, so what remains for the default is the numbers.
CodeStyle styleOf(const Json& v) {
    switch (v.type()) {
    case Json::value_t::string:
        return CodeStyle::string;
    case Json::value_t::boolean:
        return CodeStyle::boolean;
    case Json::value_t::null:
        return CodeStyle::muted;
    default:
        return CodeStyle::number;
    }
}

// Two cases end a branch: the builder left a discarded marker, or the value was parsed with a
// larger limit than the one displayed.
bool isMarker(const Json& v, int depth) {
    return v.is_discarded() || depth > JsonTreeDocument::kMaxDepth;
}

// The heap behind a text: its header and characters, rounded as the allocator does.
qint64 heapOf(const QString& text) {
    return text.isEmpty() ? 0 : 32 + qint64(text.capacity()) * 2;
}

// The heap of a parsed value as the library lays it out: a block per container with its
// elements, and strings too long to sit inside their node.
qint64 valueHeapBytes(const Json& root) {
    constexpr qint64 kBlock = 32;
    const auto stringHeap = [](const std::string& s) {
        return s.size() > 15 ? kBlock + qint64(s.capacity()) : 0;
    };
    qint64 total = 0;
    // The walk keeps its own stack, so deep nesting does not use up the call stack.
    std::vector<const Json*> stack{&root};
    while (!stack.empty()) {
        const Json* v = stack.back();
        stack.pop_back();
        if (v->is_string()) {
            total += stringHeap(v->get_ref<const std::string&>());
        } else if (v->is_object()) {
            const auto& members = v->get_ref<const Json::object_t&>();
            total += 2 * kBlock + qint64(members.capacity() * sizeof(Json::object_t::value_type));
            for (const auto& [name, member] : members) {
                total += stringHeap(name);
                stack.push_back(&member);
            }
        } else if (v->is_array()) {
            const auto& items = v->get_ref<const Json::array_t&>();
            total += 2 * kBlock + qint64(items.capacity() * sizeof(Json));
            for (const Json& item : items) {
                stack.push_back(&item);
            }
        }
    }
    return total;
}

} // namespace

namespace {
// A text of one line is its own line: the line shares its characters instead of a copy.
QString lineText(const QString& text, QStringView part) {
    return part.size() == text.size() ? text : part.toString();
}
} // namespace

// An estimate by capacity, not length, because reserved room takes memory too. A line that shares
// its characters with the source text is still counted in full.
qint64 codeLinesBytes(const CodeLines& lines) {
    qint64 total = qint64(lines.lines.capacity() * sizeof(CodeLine)) +
                   qint64(lines.togglePaths.capacity() * sizeof(QString));
    for (const CodeLine& line : lines.lines) {
        total += heapOf(line.text) + qint64(line.colourMarks.capacity()) * qint64(sizeof(qsizetype));
        if (line.runs.capacity() > 0) {
            total += 16 + qint64(line.runs.capacity() * sizeof(CodeRun));
        }
    }
    for (const QString& path : lines.togglePaths) {
        total += heapOf(path);
    }
    return total;
}

std::shared_ptr<const Json> parseJsonForTree(const QString& text, int maxDepth) {
    const std::string utf8 = text.toStdString();
    // Within the depth limit the capped reading is the plain one, and the one-pass reader is
    // several times faster than the library's events; deeper or refused texts take the slow road.
    if (std::optional<Json> plain = tryParseJsonOnce(utf8, maxDepth)) {
        return std::make_shared<const Json>(std::move(*plain));
    }
    CappedBuilder builder(maxDepth);
    // The two flags make the reading strict: text after the value is refused, and comments are not
    // accepted. A refused text gives a null pointer, which the tree treats as having no value.
    if (!Json::sax_parse(utf8.begin(), utf8.end(), &builder, nlohmann::detail::input_format_t::json, true,
                         false)) {
        return nullptr;
    }
    return std::make_shared<const Json>(std::move(builder.result()));
}

// Strings come back quoted and escaped, as they appear on the line. Containers and discarded
// markers give an empty text.
QString scalarText(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(v.get<qint64>());
    case Json::value_t::number_unsigned:
        // Unsigned numbers have their own case because those above the qint64 maximum, such as
        // 18446744073709551615, would not fit the signed one.
        return QString::number(v.get<quint64>());
    case Json::value_t::number_float:
        return QString::fromStdString(realText(v.get<double>()));
    case Json::value_t::string:
        return quoted(v.get_ref<const std::string&>());
    default:
        return QString();
    }
}

// Picks the Russian plural form from the last digits: 1 and 21 take "поле", 2 and 22 take "поля",
// 5 takes "полей". The teens are exceptions, so 11 and 12 take "полей" although they end in 1 and
// 2.
QString countedNoun(qsizetype n, bool object) {
    const qsizetype mod10 = n % 10;
    const qsizetype mod100 = n % 100;
    if (mod10 == 1 && mod100 != 11) {
        return object ? QStringLiteral("поле") : QStringLiteral("элемент");
    }
    if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14)) {
        return object ? QStringLiteral("поля") : QStringLiteral("элемента");
    }
    return object ? QStringLiteral("полей") : QStringLiteral("элементов");
}

JsonTreeDocument::JsonTreeDocument(const QString& json, qsizetype maxParseLength) {
    // The length is counted in UTF-16 units, before any parsing. Both a text that is too large and
    // a refused one leave m_value null; m_tooLarge tells them apart.
    if (json.size() > maxParseLength) {
        m_tooLarge = true;
        return;
    }
    m_value = parseJsonForTree(json);
    m_valueBytes = m_value ? valueHeapBytes(*m_value) : 0;
}

// Walks the value depth first, one line per node plus a closing line for each open container.
// {"a":[1,2],"b":{}} gives seven lines; with "$.a" in collapsed it gives four, the second being
// "a": [  …  2 элемента  ]. Without a value the result is empty.
CodeLines JsonTreeDocument::lines(const QSet<QString>& collapsed) const {
    LineWriter w;
    if (!m_value) {
        return std::move(w.out());
    }
    struct Frame {
        const Json* container;
        size_t next;
        int depth;
        QString path;
    };
    std::vector<Frame> stack;
    // One node's line; an open container goes on the stack for its children.
    const auto node = [&](const Json& v, int depth, const std::string* key, QString path) {
        CodeLine& line = w.begin(depth);
        LineWriter::addKey(line, key);
        if (isMarker(v, depth)) {
            LineWriter::add(line, QStringLiteral("…"), CodeStyle::muted);
        } else if (!v.is_structured()) {
            LineWriter::add(line, scalarText(v), styleOf(v), true);
        } else if (v.empty()) {
            LineWriter::add(line, v.is_object() ? QStringLiteral("{}") : QStringLiteral("[]"),
                            CodeStyle::punct);
        } else {
            // The toggle is the index its path is about to take in togglePaths, so it must be read
            // before the push. Folded containers get one as well, otherwise they could not be
            // opened again.
            line.toggle = int(w.out().togglePaths.size());
            line.folded = collapsed.contains(path);
            w.out().togglePaths.push_back(path);
            LineWriter::add(line, v.is_object() ? QStringLiteral("{") : QStringLiteral("["),
                            CodeStyle::punct);
            if (line.folded) {
                LineWriter::add(line,
                                QStringLiteral("  …  ") + QString::number(v.size()) + u' ' +
                                    countedNoun(qsizetype(v.size()), v.is_object()),
                                CodeStyle::muted);
                LineWriter::add(line, v.is_object() ? QStringLiteral("  }") : QStringLiteral("  ]"),
                                CodeStyle::punct);
            } else {
                stack.push_back(Frame{&v, 0, depth, std::move(path)});
            }
        }
    };
    node(*m_value, 0, nullptr, QStringLiteral("$"));
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.container->size()) {
            const std::string* key = nullptr;
            const size_t i = f.next++;
            const Json& child = childAt(*f.container, i, &key);
            const int depth = f.depth + 1;
            // The path is built just for children that can fold, as node has no use for it
            // otherwise. This call may push onto the stack and move its frames, so f must not be
            // used afterwards; f.next was advanced beforehand for that reason.
            node(child, depth, key, foldable(child, depth) ? childPath(f.path, key, i) : QString());
            continue;
        }
        // Reached once all children are written. The closing line takes the container's own depth,
        // so it lines up with the opening one.
        CodeLine& close = w.begin(f.depth);
        LineWriter::add(close, f.container->is_object() ? QStringLiteral("}") : QStringLiteral("]"),
                        CodeStyle::punct);
        stack.pop_back();
    }
    return std::move(w.out());
}

// Gives the paths that lines would offer as toggles with nothing collapsed, so collapsing them all
// folds the whole tree.
QSet<QString> JsonTreeDocument::containerPaths() const {
    QSet<QString> out;
    if (!m_value) {
        return out;
    }
    std::vector<std::tuple<const Json*, int, QString>> todo{{m_value.get(), 0, QStringLiteral("$")}};
    while (!todo.empty()) {
        auto [v, depth, path] = std::move(todo.back());
        todo.pop_back();
        if (isMarker(*v, depth) || !v->is_structured() || v->empty()) {
            continue;
        }
        for (size_t i = 0; i < v->size(); ++i) {
            const std::string* key = nullptr;
            const Json& child = childAt(*v, i, &key);
            if (foldable(child, depth + 1)) {
                todo.emplace_back(&child, depth + 1, childPath(path, key, i));
            }
        }
        // The path is moved out last, since the children's paths are built from it.
        out.insert(std::move(path));
    }
    return out;
}

// Finds the collapsed containers that hide a match. A container's own key counts for its parent
// and not for itself, because that key stays visible on the folded line. With {"a":{"b":1}} and
// both containers collapsed, a search for "b" opens "$" and "$.a", while one for "a" opens "$"
// alone.
QSet<QString> JsonTreeDocument::pathsToOpen(const QSet<QString>& collapsed,
                                            const TextMatcher& matcher) const {
    QSet<QString> out;
    if (!m_value || matcher.isEmpty() || collapsed.isEmpty()) {
        return out;
    }
    const auto matches = [&](const QString& text) { return matcher.contains(FoldedText(text)); };
    struct Frame {
        const Json* container;
        size_t next;
        int depth;
        QString path;
        bool keyMatched;
        bool childMatched;
    };
    std::vector<Frame> stack;
    // Returns whether a leaf matched; a container is pushed and answers when it is done.
    const auto visit = [&](const Json& v, int depth, const std::string* key, QString path) -> bool {
        if (isMarker(v, depth)) {
            return false;
        }
        const bool keyMatched = key && matches(QString::fromStdString(*key));
        if (v.is_structured()) {
            stack.push_back(Frame{&v, 0, depth, std::move(path), keyMatched, false});
            return false;
        }
        return keyMatched || matches(scalarText(v));
    };
    visit(*m_value, 0, nullptr, QStringLiteral("$"));
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.container->size()) {
            const std::string* key = nullptr;
            const size_t i = f.next++;
            const Json& child = childAt(*f.container, i, &key);
            const int depth = f.depth + 1;
            QString path = child.is_structured() ? childPath(f.path, key, i) : QString();
            const size_t before = stack.size();
            if (visit(child, depth, key, std::move(path)) && stack.size() == before) {
                // The parent is looked up by index again, since a push inside visit can leave f
                // dangling.
                stack[before - 1].childMatched = true;
            }
            continue;
        }
        if (f.childMatched && collapsed.contains(f.path)) {
            out.insert(f.path);
        }
        // Copied before the pop destroys f. A match thus climbs one level each time a container is
        // finished, until it reaches the root.
        const bool matched = f.keyMatched || f.childMatched;
        stack.pop_back();
        if (matched && !stack.empty()) {
            stack.back().childMatched = true;
        }
    }
    return out;
}

CodeLines plainCodeLines(const QString& text) {
    CodeLines out;
    // Empty parts are kept: "a\n\nb" gives three lines, and an empty text gives one empty line.
    for (const QStringView part : QStringView(text).split(u'\n')) {
        CodeLine line;
        line.text = lineText(text, part);
        line.runs.push_back(CodeRun{0, line.text.size(), CodeStyle::plain, true});
        out.lines.push_back(std::move(line));
    }
    return out;
}

namespace {

// One token of the light tokenizer from i: where it ends and its style. Strings (a string
// followed by ":" is a key), numbers, the three words, blanks and punctuation; it never fails,
// broken text is coloured as far as it reads.
qsizetype jsonTokenEnd(QStringView s, qsizetype i, CodeStyle* style) {
    // Needs i inside the text. The end returned is greater than i, which is what lets the callers'
    // loops finish.
    const QChar c = s[i];
    qsizetype j = i + 1;
    *style = CodeStyle::punct;
    if (c == u'"') {
        while (j < s.size() && s[j] != u'"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. On a text that breaks off after a backslash this steps past the end, and the
            // min below brings it back.
            j += s[j] == u'\\' ? 2 : 1;
        }
        j = std::min(j + 1, s.size());
        // Looks past blanks for the colon without adding them to the token. Only this line is
        // seen, so a colon on the next line leaves the string styled as a value.
        qsizetype k = j;
        while (k < s.size() && s[k].isSpace()) {
            ++k;
        }
        *style = k < s.size() && s[k] == u':' ? CodeStyle::key : CodeStyle::string;
    } else if (c == u'-' || c.isDigit()) {
        // Takes any run of number characters without checking their order, so -1.5e+3 is one token
        // and so is 1-2.
        while (j < s.size() && (s[j].isDigit() || s[j] == u'.' || s[j] == u'e' || s[j] == u'E' ||
                                s[j] == u'+' || s[j] == u'-')) {
            ++j;
        }
        *style = CodeStyle::number;
    } else if (c.isLetter()) {
        while (j < s.size() && s[j].isLetter()) {
            ++j;
        }
        const QStringView word = s.mid(i, j - i);
        *style = word == u"null"                         ? CodeStyle::muted
                 : (word == u"true" || word == u"false") ? CodeStyle::boolean
                                                         : CodeStyle::plain;
    } else if (c.isSpace()) {
        while (j < s.size() && s[j].isSpace()) {
            ++j;
        }
        *style = CodeStyle::plain;
    }
    return j;
}

} // namespace

CodeLines highlightedJsonLines(const QString& source, bool colourLongLinesOnPaint) {
    // Blank source is shown as an empty object.
    const QString text = isUnicodeBlank(source) ? QStringLiteral("{}") : source;
    CodeLines out;
    for (const QStringView part : QStringView(text).split(u'\n')) {
        CodeLine line;
        line.text = lineText(text, part);
        const QString& s = line.text;
        const bool onPaint = colourLongLinesOnPaint && s.size() > kColouredOnPaintFrom;
        qsizetype nextMark = 0;
        for (qsizetype i = 0; i < s.size();) {
            CodeStyle style = CodeStyle::plain;
            const qsizetype j = jsonTokenEnd(s, i, &style);
            if (!onPaint) {
                line.runs.push_back(CodeRun{i, j - i, style, false});
            }
            // Stores, for each multiple of the step, the start of the token covering it. If the
            // step were 100, a token from 90 to 310 would add 90 three times, for 100, 200 and
            // 300. Repeats are needed, as a mark is found by its index.
            for (; onPaint && nextMark < j; nextMark += kColourMarkStep) {
                line.colourMarks.push_back(i);
            }
            i = j;
        }
        out.lines.push_back(std::move(line));
    }
    return out;
}

std::vector<CodeRun> colouredRunsIn(const CodeLine& line, qsizetype from, qsizetype to) {
    // A line without marks already has its runs, and they are returned whole, whatever the range.
    // This also keeps the clamp below from getting an upper bound of -1.
    if (line.colourMarks.empty()) {
        return line.runs;
    }
    std::vector<CodeRun> runs;
    const auto mark =
        size_t(std::clamp<qsizetype>(from / kColourMarkStep, 0, qsizetype(line.colourMarks.size()) - 1));
    // The mark is a token start at or before from, so tokenizing can resume there without
    // misreading the middle of a string as code. If the step were 100, from = 250 would resume at
    // the token covering 200.
    for (qsizetype i = line.colourMarks[mark]; i < to && i < line.text.size();) {
        CodeStyle style = CodeStyle::plain;
        const qsizetype j = jsonTokenEnd(line.text, i, &style);
        // Tokens that end before the range are passed over. The first and last runs kept may reach
        // beyond it, as tokens are not cut.
        if (j > from) {
            runs.push_back(CodeRun{i, j - i, style, false});
        }
        i = j;
    }
    return runs;
}

namespace JsonHelper {

// Looks at the outer brackets alone and parses nothing: "{x}" passes, while 42 does not. The
// length check also keeps front and back off an empty view.
bool isJson(const QString& text) {
    const QStringView t = trimUnicodeView(text);
    if (t.size() < 2) {
        return false;
    }
    return (t.front() == u'{' && t.back() == u'}') || (t.front() == u'[' && t.back() == u']');
}

// Only the blanks around a bracketed text are removed. Its inner layout stays, and other text
// comes back with its blanks.
QString formatContent(const QString& text) {
    return isJson(text) ? trimUnicode(text) : text;
}

} // namespace JsonHelper

} // namespace velmora
