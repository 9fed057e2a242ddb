#pragma once
// The flat line model of the console's code blocks: a JSON value as the lines of a foldable tree,
// a text as its lines, a JSON-looking text too long for a tree as syntax-coloured lines. Views
// lay these lines out and paint only the ones on screen; nothing here walks a value recursively.

#include "platform/json/json.h"
#include "utils/text_matcher.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

enum class CodeStyle : quint8 { plain, key, string, number, boolean, muted, punct };

struct CodeRun {
    qsizetype start = 0;
    qsizetype length = 0;
    CodeStyle style = CodeStyle::plain;
    bool searchable = false; // keys and values take find highlights; brackets and summaries do not
};

struct CodeLine {
    QString text;
    int depth = 0;       // tree lines: the nesting, for the indent
    int toggle = -1;     // header rows of containers: the index of their path in togglePaths
    bool folded = false; // a header row whose container is folded
    std::vector<CodeRun> runs;
    // A long line of raw JSON is coloured where it is painted, instead of keeping a run for each
    // token: the start of the token at every kColourMarkStep-th character (see colouredRunsIn).
    std::vector<qsizetype> colourMarks{};
};

// Raw JSON lines longer than this may be coloured where they are painted.
inline constexpr qsizetype kColouredOnPaintFrom = 16 * 1024;
inline constexpr qsizetype kColourMarkStep = 1024;

struct CodeLines {
    std::vector<CodeLine> lines;
    std::vector<QString> togglePaths;
};

// A parsed JSON text for the tree. Nodes deeper than maxDepth are kept as markers only, so a
// hostile nesting costs neither memory nor stack.
class JsonTreeDocument {
public:
    static constexpr int kMaxDepth = 60;
    static constexpr qsizetype kMaxParseLength = 300 * 1024;

    explicit JsonTreeDocument(const QString& json, qsizetype maxParseLength = kMaxParseLength);

    bool isTree() const { return m_value != nullptr; }
    bool tooLarge() const { return m_tooLarge; }

    CodeLines lines(const QSet<QString>& collapsed) const;
    // About the heap the parsed value takes.
    qint64 valueBytes() const { return m_valueBytes; }
    // Every non-empty container down to the depth limit, the root included ("Свернуть всё").
    QSet<QString> containerPaths() const;
    // The folded containers that hide a match of the needle.
    QSet<QString> pathsToOpen(const QSet<QString>& collapsed, const TextMatcher& matcher) const;

private:
    std::shared_ptr<const Json> m_value;
    qint64 m_valueBytes = 0;
    bool m_tooLarge = false;
};

// About the heap code lines take: each line's text and runs with the allocator's own share.
qint64 codeLinesBytes(const CodeLines& lines);

// "поле"/"поля"/"полей" or "элемент"/"элемента"/"элементов" for a count.
QString countedNoun(qsizetype count, bool object);
// The text of a scalar as the tree shows it (strings as JSON literals).
QString scalarText(const Json& value);

// A text as plain code lines, or coloured as JSON (the tree's fallback).
CodeLines plainCodeLines(const QString& text);
// With colourLongLinesOnPaint, lines over kColouredOnPaintFrom keep marks instead of runs.
CodeLines highlightedJsonLines(const QString& text, bool colourLongLinesOnPaint = false);
// The runs of a line that cover from..to (at least): its own, or those of a line coloured where
// it is painted, made now.
std::vector<CodeRun> colouredRunsIn(const CodeLine& line, qsizetype from, qsizetype to);

// A depth-capped reader for any nesting; none when the text is not JSON.
std::shared_ptr<const Json> parseJsonForTree(const QString& text, int maxDepth = JsonTreeDocument::kMaxDepth);

// JSON-looking content: trimmed, it starts with "{" and ends with "}", or with "[" and "]".
namespace JsonHelper {
bool isJson(const QString& text);
QString formatContent(const QString& text);
} // namespace JsonHelper

} // namespace velmora
