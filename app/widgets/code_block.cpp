/*
 * Wraps code lines into rows on a fixed character grid, paints the rows inside a clip and maps
 * between points and text positions. build() turns each line into one or more row records holding
 * a line index and a range of its text; painting, hit tests and pointOf() all read those records.
 * The layout keeps no text, so later calls must be given the same lines that build() saw, and
 * build() has to run again when lines, font metrics or width change. Search positions and painted
 * highlights come from one helper, so a position from the first can name the current match in the
 * second.
 */
#include "widgets/code_block.h"

#include "theme/app_palette.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_icon.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace velmora {

// Sizes are cached by hundredths, so 13 and 13.001 share key 1300 and one entry. The entries sit
// behind shared pointers and are not removed, so the returned reference stays valid when the hash
// grows. The cache has no lock, so calls must come from one thread.
const CodeMetrics& CodeMetrics::of(qreal fontSize) {
    static QHash<int, std::shared_ptr<CodeMetrics>> cache;
    const int key = int(std::lround(fontSize * 100));
    auto& slot = cache[key];
    if (!slot) {
        slot = std::make_shared<CodeMetrics>();
        slot->font = AppFonts::code(fontSize);
        slot->boldFont = AppFonts::code(fontSize, QFont::Bold);
        slot->mediumFont = AppFonts::code(fontSize, QFont::Medium);
        const QFontMetricsF fm(slot->font);
        slot->charWidth = fm.horizontalAdvance(QLatin1Char('0'));
        // Size 13 gives ceil(21.45) + 2 = 24. Rounding up keeps every row a whole number high, so
        // row tops stay evenly spaced.
        slot->lineHeight = std::ceil(fontSize * 1.65) + 2;
        // Centres the font's height in the row without its two padding pixels, then goes down to
        // the baseline. With a row of 24, a font height of 16 and an ascent of 12 this is 1 + 3 +
        // 12 = 16.
        slot->ascent = 1 + (slot->lineHeight - 2 - fm.height()) / 2 + fm.ascent();
        slot->raw = QRawFont::fromFont(slot->font);
        slot->boldRaw = QRawFont::fromFont(slot->boldFont);
        slot->mediumRaw = QRawFont::fromFont(slot->mediumFont);
    }
    return *slot;
}

// Uses the pen the caller has set. The direct path places glyph i at i * charWidth; text that does
// not map one character to one glyph falls back to the painter's own shaping, which may leave the
// grid.
void CodeMetrics::drawText(QPainter& painter, QPointF baseline, QStringView piece,
                           QFont::Weight weight) const {
    const QRawFont& rawFont = weight == QFont::Bold ? boldRaw : weight == QFont::Medium ? mediumRaw : raw;
    const QFont& shapedFont = weight == QFont::Bold ? boldFont : weight == QFont::Medium ? mediumFont : font;
    // Shaping costs far more than drawing; the code font has one advance for every glyph, so the
    // glyphs go straight onto the grid.
    bool onGrid = rawFont.isValid();
    QList<quint32> glyphs;
    if (onGrid) {
        for (const QChar c : piece) {
            // A surrogate pair is two characters for one glyph, and a combining mark sits on the
            // letter before it, so neither fits one column a character.
            if (c.isSurrogate() || c.category() == QChar::Mark_NonSpacing) {
                onGrid = false;
                break;
            }
        }
    }
    if (onGrid) {
        glyphs = rawFont.glyphIndexesForString(piece.toString());
        // Glyph index 0 stands for a character the font lacks. Drawing it here would show an empty
        // box, while the shaped path can take the character from another font.
        onGrid = glyphs.size() == piece.size() && !glyphs.contains(0u);
    }
    if (!onGrid) {
        painter.setFont(shapedFont);
        painter.drawText(baseline, piece.toString());
        return;
    }
    QList<QPointF> positions(glyphs.size());
    for (qsizetype i = 0; i < positions.size(); ++i) {
        positions[i] = QPointF(qreal(i) * charWidth, 0);
    }
    QGlyphRun run;
    run.setRawFont(rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(baseline, run);
}

// Plain text takes the caller's colour; the other styles have fixed colours that do not follow the
// theme.
QColor codeStyleColor(CodeStyle style, const QColor& plainColor) {
    switch (style) {
    case CodeStyle::key:
        return QColor::fromRgba(0xFF8FB3FF);
    case CodeStyle::string:
        return QColor::fromRgba(0xFF9AE6B4);
    case CodeStyle::number:
        return QColor::fromRgba(0xFFF0B37E);
    case CodeStyle::boolean:
        return QColor::fromRgba(0xFFD8B4FE);
    case CodeStyle::muted:
        return QColor::fromRgba(0xFF7F848E);
    case CodeStyle::punct:
        return QColor::fromRgba(0xFFB6BAC2);
    case CodeStyle::plain:
        break;
    }
    return plainColor;
}

QColor codeSelectionColor() {
    QColor selection = AppThemeContext::appAccent();
    selection.setAlphaF(0.45F);
    return selection;
}

// Cuts top and bottom only; left and right stay. A box from 0 to 5000 with a clip from 1000 to
// 1600 and a margin of 40 becomes 960 to 1640. A box far outside the clip comes out with a
// negative height, so callers must test the height before drawing.
QRectF visiblePart(const QRectF& box, const QRectF& clip, qreal margin) {
    QRectF out = box;
    out.setTop(std::max(box.top(), clip.top() - margin));
    out.setBottom(std::min(box.bottom(), clip.bottom() + margin));
    return out;
}

void paintCodeFrame(QPainter& painter, const QRectF& block, const QRectF& clip) {
    // The default margin puts a cut edge 40 beyond the clip, so the rounded corners drawn there,
    // with a radius of 8, stay out of sight.
    const QRectF part = visiblePart(block, clip);
    if (part.height() <= 0) {
        return;
    }
    painter.setPen(QPen(AppThemeContext::appBorder(), 1));
    painter.setBrush(AppThemeContext::appCodeBackground());
    // Half a pixel inwards puts the middle of the one-pixel border on pixel centres, so the line
    // stays sharp and inside the block.
    paintRoundedBox(painter, part.adjusted(0.5, 0.5, -0.5, -0.5), 8, RoundedShape::path);
}

namespace {

// Searches each searchable run on its own, so a match cannot span two runs. Offsets found in a run
// are moved to the line: a match at 3 in a run starting at 10 is stored as 13.
QList<TextMatch> lineMatches(const CodeLine& line, const TextMatcher& matcher) {
    QList<TextMatch> matches;
    for (const CodeRun& run : line.runs) {
        if (!run.searchable) {
            continue;
        }
        for (const TextMatch& m : matcher.find(QStringView(line.text).mid(run.start, run.length))) {
            matches.append(TextMatch{run.start + m.start, m.length});
        }
    }
    return matches;
}

} // namespace

std::vector<CodePosition> codeMatchPositions(const CodeLines& lines, const TextMatcher& matcher) {
    std::vector<CodePosition> out;
    if (matcher.isEmpty()) {
        return out;
    }
    for (int i = 0; i < int(lines.lines.size()); ++i) {
        for (const TextMatch& m : lineMatches(lines.lines[size_t(i)], matcher)) {
            out.push_back(CodePosition{i, m.start});
        }
    }
    return out;
}

// Left edge of a line's text. At depth 2 in a tree that is 2 * 16 + 18 = 50, with the chevron
// column just before it.
qreal CodeBlockLayout::textX(const CodeLine& line) const {
    return m_tree ? line.depth * kIndentStep + kChevronColumn : 0;
}

// Counts characters per line and divides by the columns, without looking for word breaks, so
// wrapped text can differ from build() by some rows.
qsizetype CodeBlockLayout::estimateRows(QStringView text, const CodeMetrics& metrics, qreal width,
                                        bool tree) {
    const qreal charWidth = std::max<qreal>(1, metrics.charWidth);
    qsizetype rows = 0;
    qsizetype length = 0;
    int depth = 0;
    const auto endLine = [&] {
        const qreal x = tree ? std::max(0, depth) * kIndentStep + kChevronColumn : 0;
        // The floor of 8 columns matches build(), so a narrow width or deep nesting cannot bring
        // the count to zero or below. Depth is held at 0 because unbalanced closing brackets can
        // take it negative.
        const qsizetype columns = std::max<qsizetype>(8, qsizetype((width - x) / charWidth));
        // Division rounding up: 120 characters in 50 columns give (120 + 49) / 50 = 3 rows. An
        // empty line still takes one.
        rows += std::max<qsizetype>(1, (length + columns - 1) / columns);
        length = 0;
    };
    // Every message passes through here on its way into the list: the long runs (lines of a
    // text, the inside of a JSON string) are measured by a search for their end, not char by char.
    if (!tree) {
        for (qsizetype from = 0;;) {
            const qsizetype newline = text.indexOf(u'\n', from);
            length = (newline < 0 ? text.size() : newline) - from;
            endLine();
            if (newline < 0) {
                return rows;
            }
            from = newline + 1;
        }
    }
    bool inString = false;
    // The next backslash and the next quote from where the string goes on (-1: none left), each
    // looked for again only once passed, so many escapes in a long string cost one pass.
    qsizetype backslash = text.indexOf(u'\\');
    // Starting at 0 forces a search on entering the first string, since the characters inside it
    // begin at 1 or later.
    qsizetype quote = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (inString) {
            // The string's characters up to its closing quote count, escapes and all.
            if (backslash >= 0 && backslash < i) {
                backslash = text.indexOf(u'\\', i);
            }
            if (quote >= 0 && quote < i) {
                quote = text.indexOf(u'"', i);
            }
            const qsizetype end = quote < 0 ? text.size() : quote;
            // For "a\"b" with its quotes, the opening quote counts 1, this step takes a\" for 3,
            // and the next pass takes b and the closing quote for 2: 6 columns in all. Stepping
            // over the escaped character keeps its quote from ending the string.
            if (backslash >= 0 && backslash < end) {
                // The backslash and the character it escapes, which may be a quote.
                const qsizetype next = std::min(backslash + 2, text.size());
                length += next - i;
                i = next - 1;
                continue;
            }
            length += std::min(end + 1, text.size()) - i;
            // The loop's own increment then moves past the closing quote. An unclosed string puts
            // i at the end of the text and ends the loop.
            i = end;
            inString = false;
            continue;
        }
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'"':
            inString = true;
            ++length;
            break;
        case u'{':
        case u'[': {
            qsizetype next = i + 1;
            while (next < text.size() && text[next].isSpace()) {
                ++next;
            }
            if (next < text.size() && (text[next] == u'}' || text[next] == u']')) {
                length += 2; // an empty container stays on its line
                i = next;
                break;
            }
            ++length;
            // The row with the opening bracket is measured at the depth outside it; only the rows
            // after it are indented further.
            endLine();
            ++depth;
            break;
        }
        case u'}':
        case u']':
            // Ends the row of the last value before the bracket starts its own. For {"a":1,"b":[]}
            // the rows are the opening brace, a, b with its empty array, and the closing brace: 4.
            if (length > 0) {
                endLine();
            }
            --depth;
            length = 1;
            break;
        case u',':
            endLine();
            break;
        case u':':
            length += 2;
            break;
        default:
            if (!c.isSpace()) {
                ++length;
            }
        }
    }
    if (length > 0) {
        endLine();
    }
    return std::max<qsizetype>(1, rows);
}

// The rows of a line are adjacent in m_visual and cover its text without gaps or overlap. paint(),
// positionAt() and pointOf() rely on that order.
void CodeBlockLayout::build(const CodeLines& lines, const CodeMetrics& metrics, qreal width, bool tree) {
    m_visual.clear();
    m_lineHeight = metrics.lineHeight;
    m_width = width;
    m_tree = tree;
    m_visual.reserve(lines.lines.size());
    for (int i = 0; i < int(lines.lines.size()); ++i) {
        const CodeLine& line = lines.lines[size_t(i)];
        const qsizetype columns =
            std::max<qsizetype>(8, qsizetype((width - textX(line)) / std::max<qreal>(1, metrics.charWidth)));
        const qsizetype length = line.text.size();
        if (length == 0) {
            // An empty line keeps a row of its own, so it has height and can be clicked and
            // selected.
            m_visual.push_back(Visual{i, 0, 0});
            continue;
        }
        for (qsizetype from = 0; from < length;) {
            // With 10 columns, "hello world foo" first gets to = 10, inside "world"; the search
            // backwards finds the blank at 5 and ends the row at 6. The second row is 6 to 15.
            qsizetype to = std::min(length, from + columns);
            if (to < length && line.text[to].isSpace()) {
                // The blank after a row's last whole word hangs at its end.
                ++to;
            } else if (to < length) {
                // A row ends after its last blank, so words stay whole; a word longer than the
                // row is cut where the row ends.
                for (qsizetype blank = to; blank > from + 1; --blank) {
                    if (line.text[blank - 1].isSpace()) {
                        to = blank;
                        break;
                    }
                }
                // A surrogate pair stays on one line.
                if (line.text[to - 1].isHighSurrogate()) {
                    ++to;
                }
            }
            m_visual.push_back(Visual{i, from, to});
            from = to;
        }
    }
}

// Clips the selection to one row. For a row 6 to 15 and a selection from 8 to 20 in the same line,
// the fill starts 2 columns in and is 7 wide.
void CodeBlockLayout::paintSelection(QPainter& painter, const CodeSelection& selection, const Visual& vis,
                                     const CodeLine& line, qreal x0, qreal y, qreal charWidth) const {
    const CodePosition from = selection.from();
    const CodePosition to = selection.to();
    if (vis.line < from.line || vis.line > to.line) {
        return;
    }
    const qsizetype start = std::max(vis.line == from.line ? from.offset : 0, vis.from);
    const qsizetype end = std::min(vis.line == to.line ? to.offset : line.text.size(), vis.to);
    const QColor color = codeSelectionColor();
    if (start < end) {
        painter.fillRect(
            QRectF(x0 + qreal(start - vis.from) * charWidth, y, qreal(end - start) * charWidth, m_lineHeight),
            color);
    }
    // The selected line break: half a column after the line's last row.
    if (vis.line < to.line && vis.to == line.text.size() && start <= vis.to) {
        painter.fillRect(QRectF(x0 + qreal(vis.to - vis.from) * charWidth, y, charWidth / 2, m_lineHeight),
                         color);
    }
}

void CodeBlockLayout::paint(QPainter& painter, QPointF origin, const QRectF& clip, const CodeLines& lines,
                            const CodeMetrics& metrics, const CodeHighlight& highlight,
                            const QColor& plainColor) const {
    if (m_visual.empty()) {
        return;
    }
    // Rows first up to but not including last touch the clip. With a row height of 24, an origin
    // at 100 and a clip from 148 to 200, these are 2 and 5, so rows 2, 3 and 4 are painted.
    // Clamping gives an empty range when the block is outside the clip.
    const qsizetype first = std::clamp<qsizetype>(
        qsizetype(std::floor((clip.top() - origin.y()) / m_lineHeight)), 0, qsizetype(m_visual.size()));
    const qsizetype last = std::clamp<qsizetype>(
        qsizetype(std::ceil((clip.bottom() - origin.y()) / m_lineHeight)), 0, qsizetype(m_visual.size()));
    const bool allCurrent = highlight.current && !highlight.currentAt;
    int matchedLine = -1;
    QList<TextMatch> matches;
    for (qsizetype v = first; v < last; ++v) {
        const Visual& vis = m_visual[size_t(v)];
        const CodeLine& line = lines.lines[size_t(vis.line)];
        const qreal y = origin.y() + qreal(v) * m_lineHeight;
        const qreal x0 = origin.x() + textX(line);
        // The selection goes down before match backgrounds and text, so both stay readable on top
        // of it.
        if (highlight.selection && !highlight.selection->isEmpty()) {
            paintSelection(painter, *highlight.selection, vis, line, x0, y, metrics.charWidth);
        }
        // Only the first row of a wrapped line carries the chevron.
        if (line.toggle >= 0 && vis.from == 0) {
            const QRectF chevron(x0 - kChevronColumn, y + (m_lineHeight - 16) / 2, 16, 16);
            (line.folded ? AppIcons::chevronRight : AppIcons::expandMore)
                .paint(painter, chevron, QColor::fromRgba(0xFF7F848E));
        }
        // The rows of a wrapped line share one search; it is repeated only when the line changes.
        if (highlight.matcher && matchedLine != vis.line) {
            matchedLine = vis.line;
            matches = lineMatches(line, *highlight.matcher);
        }
        // Runs are in the order of the text: a row of a long line starts at its own first run.
        std::vector<CodeRun> made;
        if (!line.colourMarks.empty()) {
            made = colouredRunsIn(line, vis.from, vis.to);
        }
        const std::vector<CodeRun>& runs = line.colourMarks.empty() ? line.runs : made;
        // Skips the runs that end at or before the row's start by binary search, which needs them
        // sorted and not overlapping. For runs 0 to 4 and 4 to 30 and a row from 20, painting
        // starts at the second.
        auto it = std::partition_point(
            runs.begin(), runs.end(), [&](const CodeRun& run) { return run.start + run.length <= vis.from; });
        for (; it != runs.end() && it->start < vis.to; ++it) {
            const CodeRun& run = *it;
            const qsizetype from = std::max(run.start, vis.from);
            const qsizetype to = std::min(run.start + run.length, vis.to);
            if (from >= to) {
                continue;
            }
            // Cut the run where matches begin and end.
            qsizetype at = from;
            // A run from 0 to 20 with a match at 5 of length 3 is painted as 0 to 5, 5 to 8 and 8
            // to 20. Each pass ends beyond at, so the loop finishes.
            while (at < to) {
                qsizetype end = to;
                bool inMatch = false;
                bool isCurrent = allCurrent;
                for (const TextMatch& m : matches) {
                    if (m.start <= at && at < m.start + m.length) {
                        inMatch = true;
                        // Compares the start of the match, not of the piece, so a current match
                        // split over runs or rows is marked in all its pieces.
                        isCurrent = isCurrent || (highlight.current && highlight.currentAt &&
                                                  *highlight.currentAt == CodePosition{vis.line, m.start});
                        end = std::min(end, m.start + m.length);
                        break;
                    }
                    if (m.start > at) {
                        end = std::min(end, m.start);
                    }
                }
                const qreal x = x0 + qreal(at - vis.from) * metrics.charWidth;
                const QStringView piece = QStringView(line.text).mid(at, end - at);
                QFont::Weight weight = QFont::Normal;
                if (inMatch) {
                    painter.fillRect(QRectF(x, y + 1, qreal(end - at) * metrics.charWidth, m_lineHeight - 2),
                                     isCurrent ? FixedColors::currentMatchBackground()
                                               : FixedColors::searchMatchBackground());
                    weight = highlight.weight == QFont::Bold || isCurrent ? QFont::Bold : QFont::Medium;
                    painter.setPen(FixedColors::searchMatchText());
                } else {
                    painter.setPen(codeStyleColor(run.style, plainColor));
                }
                metrics.drawText(painter, QPointF(x, y + metrics.ascent), piece, weight);
                at = end;
            }
        }
    }
}

// The whole first row answers from its indent rightwards, chevron and text alike; at depth 2 that
// starts at x = 32. Negative y is turned away before the conversion to an unsigned row index.
int CodeBlockLayout::toggleAt(const CodeLines& lines, QPointF local) const {
    if (local.y() < 0 || m_lineHeight <= 0) {
        return -1;
    }
    const auto v = size_t(local.y() / m_lineHeight);
    if (v >= m_visual.size()) {
        return -1;
    }
    const CodeLine& line = lines.lines[size_t(m_visual[v].line)];
    if (line.toggle < 0 || m_visual[v].from != 0) {
        return -1;
    }
    return local.x() >= line.depth * kIndentStep ? line.toggle : -1;
}

CodePosition CodeBlockLayout::positionAt(const CodeLines& lines, QPointF local, qreal charWidth) const {
    if (m_visual.empty() || m_lineHeight <= 0 || local.y() < 0) {
        return {};
    }
    const auto v = size_t(local.y() / m_lineHeight);
    if (v >= m_visual.size()) {
        return {m_visual.back().line, m_visual.back().to};
    }
    const Visual& vis = m_visual[v];
    const CodeLine& line = lines.lines[size_t(vis.line)];
    // Rounds to the nearest edge between characters: with columns 8 wide, x = 21 is 2.6 columns
    // and gives 3. The clamp then holds a point beside the row to that row's ends.
    const auto column = qsizetype(std::lround((local.x() - textX(line)) / std::max<qreal>(1, charWidth)));
    qsizetype offset = std::clamp(vis.from + column, vis.from, vis.to);
    // Never between the halves of a surrogate pair.
    if (offset > 0 && offset < line.text.size() && line.text[offset].isLowSurrogate()) {
        --offset;
    }
    return {vis.line, offset};
}

// When extending, the anchor stays and only the caret moves. Without a position both go back to
// the start of the text, which counts as empty.
bool CodeSelection::press(std::optional<CodePosition> at, bool extend) {
    const CodeSelection before = *this;
    if (!at) {
        *this = {};
    } else {
        anchor = extend ? anchor : *at;
        caret = *at;
    }
    return *this != before;
}

bool CodeSelection::drag(CodePosition at) {
    return std::exchange(caret, at) != at;
}

QPointF CodeBlockLayout::pointOf(const CodeLines& lines, CodePosition at, qreal charWidth) const {
    // The rows of a line follow each other; its last row holds the end of the line.
    auto row = std::lower_bound(m_visual.begin(), m_visual.end(), at, [](const Visual& vis, CodePosition p) {
        return vis.line < p.line || (vis.line == p.line && vis.to < p.offset);
    });
    // A line outside the layout gives the origin point.
    if (row == m_visual.end() || row->line != at.line) {
        return {};
    }
    const qreal y = qreal(row - m_visual.begin()) * m_lineHeight + m_lineHeight / 2;
    return {textX(lines.lines[size_t(at.line)]) + qreal(at.offset - row->from) * charWidth, y};
}

// Goes by lines, not rows, so wrapping adds no line breaks to the text. Offsets are clamped to
// each line, so positions past its end are harmless.
QString selectedCodeText(const CodeLines& lines, const CodeSelection& selection, bool tree) {
    QString out;
    const CodePosition from = selection.from();
    const CodePosition to = selection.to();
    for (int i = std::max(0, from.line); i <= to.line && i < int(lines.lines.size()); ++i) {
        const CodeLine& line = lines.lines[size_t(i)];
        const qsizetype start = std::clamp<qsizetype>(i == from.line ? from.offset : 0, 0, line.text.size());
        const qsizetype end =
            std::clamp<qsizetype>(i == to.line ? to.offset : line.text.size(), start, line.text.size());
        if (i > from.line) {
            out += u'\n';
        }
        // A line gets its indent only when it is taken from its start and has selected text; at
        // depth 2 that is four spaces. A part from the middle of a line is copied as it is.
        if (tree && start == 0 && end > 0) {
            out += QString(2 * line.depth, u' ');
        }
        out += QStringView(line.text).mid(start, end - start);
    }
    return out;
}

CodeSelection wholeCodeSelection(const CodeLines& lines) {
    if (lines.lines.empty()) {
        return {};
    }
    const int last = int(lines.lines.size()) - 1;
    return {{0, 0}, {last, lines.lines.back().text.size()}};
}

bool isCodeWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Widens both ways from the offset, so in "foo_bar baz" offsets 4 and 7 both give 0 to 7. With no
// word character on either side, or a line out of range, the selection is empty.
CodeSelection codeWordAt(const CodeLines& lines, CodePosition at) {
    if (at.line < 0 || at.line >= int(lines.lines.size())) {
        return {at, at};
    }
    const QString& text = lines.lines[size_t(at.line)].text;
    qsizetype from = std::clamp<qsizetype>(at.offset, 0, text.size());
    qsizetype to = from;
    while (from > 0 && isCodeWordChar(text[from - 1])) {
        --from;
    }
    while (to < text.size() && isCodeWordChar(text[to])) {
        ++to;
    }
    return {{at.line, from}, {at.line, to}};
}

} // namespace velmora
