#pragma once
// Lays out code lines on the character grid of the monospaced code font and paints only the
// lines inside the clip, with the find highlights. The layout is made once per width; painting a
// frame touches only the lines on screen.

#include "models/code_lines.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QRectF>

#include <algorithm>
#include <compare>
#include <optional>
#include <vector>

class QPainter;

namespace velmora {

struct CodeMetrics {
    QFont font;
    QFont boldFont;
    QFont mediumFont;
    qreal charWidth = 0;
    qreal lineHeight = 0; // line height 1.65 plus a pixel above and below
    qreal ascent = 0;
    // The fonts' glyph tables: text on the grid is drawn glyph by glyph, without shaping.
    QRawFont raw;
    QRawFont boldRaw;
    QRawFont mediumRaw;

    static const CodeMetrics& of(qreal fontSize);
    // Draws a piece of one line with its first character's left edge at x and the baseline at
    // y, one grid column a character. Pieces with characters the font lacks take the shaped path.
    void drawText(QPainter& painter, QPointF baseline, QStringView piece, QFont::Weight weight) const;
};

// A place in code lines: a line and a position in its text.
struct CodePosition {
    int line = 0;
    qsizetype offset = 0;
    friend auto operator<=>(const CodePosition&, const CodePosition&) = default;
};

// Text selected by hand: where the press was and where the pointer is now.
struct CodeSelection {
    CodePosition anchor;
    CodePosition caret;

    bool isEmpty() const { return anchor == caret; }
    CodePosition from() const { return std::min(anchor, caret); }
    CodePosition to() const { return std::max(anchor, caret); }
    // A press in the text starts a selection there, or moves the caret when extending; a press
    // beside the text (none) ends the selection. A drag moves the caret. Each says whether the
    // selection changed.
    bool press(std::optional<CodePosition> at, bool extend);
    bool drag(CodePosition at);
    friend bool operator==(const CodeSelection&, const CodeSelection&) = default;
};

struct CodeHighlight {
    const TextMatcher* matcher = nullptr;
    // The block holds the current match: only the one starting at currentAt when it is set,
    // else every match of the block.
    bool current = false;
    std::optional<CodePosition> currentAt;
    QFont::Weight weight = QFont::Bold;
    const CodeSelection* selection = nullptr;
};

class CodeBlockLayout {
public:
    static constexpr qreal kIndentStep = 16;
    static constexpr qreal kChevronColumn = 18;

    // tree: lines are indented by depth and leave the chevron column.
    void build(const CodeLines& lines, const CodeMetrics& metrics, qreal width, bool tree);
    // About how many rows build() would give a text at this width without making its lines: as
    // plain lines, or as the open tree of the JSON it holds (a line a value, a line a closing
    // bracket). For laying out what is not shown yet; exact for plain text of short lines.
    static qsizetype estimateRows(QStringView text, const CodeMetrics& metrics, qreal width, bool tree);
    qreal height() const { return qreal(m_visual.size()) * m_lineHeight; }
    qreal width() const { return m_width; }
    qint64 keptBytes() const { return qint64(m_visual.capacity()) * qint64(sizeof(Visual)); }

    // origin is the top left of the first line.
    void paint(QPainter& painter, QPointF origin, const QRectF& clip, const CodeLines& lines,
               const CodeMetrics& metrics, const CodeHighlight& highlight, const QColor& plainColor) const;
    // The header row under a point relative to the origin: its toggle index, or -1.
    int toggleAt(const CodeLines& lines, QPointF local) const;
    // The text position nearest to a point relative to the origin; above the first line it is
    // the start, below the last the end.
    CodePosition positionAt(const CodeLines& lines, QPointF local, qreal charWidth) const;
    // Where a text position is drawn, relative to the origin: the middle of its line's row.
    QPointF pointOf(const CodeLines& lines, CodePosition at, qreal charWidth) const;

private:
    struct Visual {
        int line;
        qsizetype from;
        qsizetype to;
    };
    qreal textX(const CodeLine& line) const;
    void paintSelection(QPainter& painter, const CodeSelection& selection, const Visual& vis,
                        const CodeLine& line, qreal x0, qreal y, qreal charWidth) const;

    std::vector<Visual> m_visual;
    qreal m_lineHeight = 0;
    qreal m_width = -1;
    bool m_tree = false;
};

QColor codeStyleColor(CodeStyle style, const QColor& plainColor);
// Text selected by hand, over the dark code background.
QColor codeSelectionColor();

// Where the find highlights fall, in reading order: the matches inside the searchable runs.
std::vector<CodePosition> codeMatchPositions(const CodeLines& lines, const TextMatcher& matcher);

// The selected text, its lines joined with "\n"; tree lines are indented two spaces a level.
QString selectedCodeText(const CodeLines& lines, const CodeSelection& selection, bool tree);
// All of the lines, and the word (letters, digits, "_") around a position.
CodeSelection wholeCodeSelection(const CodeLines& lines);
CodeSelection codeWordAt(const CodeLines& lines, CodePosition at);
bool isCodeWordChar(QChar c);

// The part of a tall box worth drawing: cut a little beyond the clip, so a card of thousands of
// lines costs no more to paint than its visible part.
QRectF visiblePart(const QRectF& box, const QRectF& clip, qreal margin = 40);
// The dark code block's fill and border, drawn only where it shows.
void paintCodeFrame(QPainter& painter, const QRectF& block, const QRectF& clip);

} // namespace velmora
