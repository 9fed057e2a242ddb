/*
 * Shows prepared text of any length without a text layout object: a position is worked out from
 * row and column numbers on a fixed character grid. setCode starts the load coroutine, which runs
 * prepareCode on the thread pool and passes the result to setShown; relayout then counts the
 * wrapped rows and sizes the scroll range. Painting turns the scroll position into a line and row
 * through rowAt, and offsetAt uses the same path to turn a mouse point into a text offset. The
 * selection is the pair m_anchor and m_cursor, both offsets into the prepared text rather than
 * into the original bytes.
 */
#include "components/request_runner/code_text_view.h"

#include "platform/async/async.h"
#include "platform/async/background.h"
#include "theme/theme_context.h"
#include "widgets/app_clipboard.h"
#include "widgets/code_block.h"

#include <QCoro/QCoroFuture>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr qreal kPadding = 12;
constexpr qreal kFontSize = 12.5;
constexpr qsizetype kGroup = 256;           // lines per entry of the row index
constexpr qsizetype kColouredLines = 2048;  // lines whose colours are kept
constexpr qsizetype kHeadBytes = 64 * 1024; // shown while the rest is prepared

} // namespace

// The task owns its handle on the bytes, so the caller need not keep them alive until the future
// finishes.
QFuture<QString> decodeUtf8OffThread(QByteArray bytes) {
    return async::runOn<QString>(*QThreadPool::globalInstance(),
                                 [bytes = std::move(bytes)] { return QString::fromUtf8(bytes); });
}

CodeTextView::CodeTextView(QWidget* parent)
    : QAbstractScrollArea(parent), m_metrics(CodeMetrics::of(kFontSize)) {
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Rows wrap at the viewport's width, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    // Line height 1.5 on the code font's character grid.
    m_lineHeight = std::ceil(kFontSize * 1.5);
    const QFontMetricsF fm(m_metrics.font);
    // Distance from the top of a row to the baseline: the height the font leaves over is split
    // evenly above and below, which centres the glyphs in the row.
    m_ascent = (m_lineHeight - fm.height()) / 2 + fm.ascent();
    verticalScrollBar()->setSingleStep(int(m_lineHeight));
    const auto restyle = [this] {
        // The code background is dark in both themes.
        QPalette p = palette();
        p.setColor(QPalette::Base, AppThemeContext::appCodeBackground());
        p.setColor(QPalette::Text, AppThemeContext::appCodeText());
        setPalette(p);
        setStyleSheet(
            QStringLiteral("QAbstractScrollArea { background-color: %1; color: %2; border: 1px solid %3; "
                           "border-radius: 8px; padding: 0px; }")
                .arg(AppThemeContext::appCodeBackground().name(), AppThemeContext::appCodeText().name(),
                     AppThemeContext::appBorder().name()));
        viewport()->update();
    };
    // The style sheet holds colour names fixed at the time of the call, so it has to be built
    // again after each theme change.
    restyle();
    AppThemeContext::onThemeChanged(this, restyle);
}

CodeTextView::~CodeTextView() = default;

// Blanks the view at once: text, colours and selection go before the new bytes are prepared.
// Raising the generation makes a load still under way end without touching the view or emitting
// loaded.
void CodeTextView::setCode(QByteArray utf8, Syntax syntax) {
    const quint64 generation = ++m_generation;
    m_code.reset();
    m_runs.clear();
    m_anchor = m_cursor = 0;
    m_syntax = syntax;
    m_loading = true;
    m_groupRows.clear();
    relayout();
    async::detach(load(std::move(utf8), syntax, generation));
}

// The parameters are taken by value because they must live on in the coroutine while it is
// suspended. After each co_await the view may be gone or may have been given another text, so self
// is tested first; reading m_generation before that test would touch a deleted object.
QCoro::Task<> CodeTextView::load(QByteArray utf8, Syntax syntax, quint64 generation) {
    QPointer<CodeTextView> self(this);
    using Result = std::shared_ptr<const PreparedCode>;
    const auto preparing = [syntax](QByteArray bytes) {
        return async::runOn<Result>(*QThreadPool::globalInstance(), [bytes = std::move(bytes), syntax] {
            return std::make_shared<const PreparedCode>(prepareCode(bytes, syntax));
        });
    };
    // The start of a long text first: the first screen need not wait for the whole.
    qsizetype headSize = std::min(utf8.size(), kHeadBytes);
    // Bytes of the form 10xxxxxx continue a character. If a two-byte character C3 A9 straddles the
    // cut, the byte at headSize is A9, so the size drops by one, C3 ends the loop, and the head
    // stops before the whole character.
    while (headSize < utf8.size() && headSize > 0 && (quint8(utf8.at(headSize)) & 0xC0) == 0x80) {
        --headSize; // not inside a character
    }
    // Started before the head is awaited, so showing the head does not delay the whole.
    QFuture<Result> whole = preparing(utf8);
    if (headSize < utf8.size()) {
        QFuture<Result> head = preparing(utf8.left(headSize));
        Result start = co_await head;
        if (!self || generation != m_generation) {
            co_return;
        }
        if (!m_code) {
            setShown(std::move(start));
        }
    }
    Result code = co_await whole;
    if (!self || generation != m_generation) {
        co_return;
    }
    m_loading = false;
    setShown(std::move(code));
    // Comes last because a slot may set another text or delete the view; nothing of the view is
    // used afterwards.
    emit loaded();
}

void CodeTextView::setShown(std::shared_ptr<const PreparedCode> code) {
    // The whole keeps the start shown before it: the rows on screen and the selection stay; the
    // start's last line may have been cut, so its colours go.
    m_code = std::move(code);
    m_runs.clear();
    // An empty index forces relayout to recount the rows even though the column count is
    // unchanged.
    m_groupRows.clear();
    relayout();
}

QString CodeTextView::toPlainText() const {
    return m_code ? m_code->text : QString();
}

// Zero means no text has been set or prepared yet; an empty prepared text still has one line,
// since prepareCode records a start at 0 first.
qsizetype CodeTextView::lineCount() const {
    return m_code ? qsizetype(m_code->lineStarts.size()) : 0;
}

qsizetype CodeTextView::lineStart(qsizetype line) const {
    return m_code->lineStarts[size_t(line)];
}

qsizetype CodeTextView::lineLength(qsizetype line) const {
    const qsizetype end =
        line + 1 < lineCount() ? qsizetype(m_code->lineStarts[size_t(line + 1)]) - 1 : m_code->text.size();
    return end - lineStart(line);
}

// Division rounded up, with an empty line still taking a row: at 80 columns, 0 and 80 characters
// give 1 row and 81 give 2. Relies on relayout keeping m_columns above zero.
qsizetype CodeTextView::rowsOf(qsizetype line) const {
    return std::max<qsizetype>(1, (lineLength(line) + m_columns - 1) / m_columns);
}

// Rows are recounted only when the column count changes or the index was cleared; a change of
// height alone just updates the scroll bar. The floor of 8 columns keeps a very narrow or not yet
// sized viewport from giving zero or negative columns.
void CodeTextView::relayout() {
    const auto columns = std::max<qsizetype>(
        8, qsizetype((viewport()->width() - 2 * kPadding) / std::max<qreal>(1, m_metrics.charWidth)));
    if (columns != m_columns || m_groupRows.empty()) {
        // One pass of arithmetic per line; nothing is laid out.
        m_columns = columns;
        m_groupRows.clear();
        m_rows = 0;
        const qsizetype lines = lineCount();
        m_groupRows.reserve(size_t(lines / kGroup + 1));
        for (qsizetype line = 0; line < lines; ++line) {
            if (line % kGroup == 0) {
                m_groupRows.push_back(m_rows);
            }
            m_rows += rowsOf(line);
        }
    }
    // Worked out in 64 bits and clamped, since the scroll bar's range is an int.
    const qint64 height = qint64(std::ceil(2 * kPadding + qreal(m_rows) * m_lineHeight));
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, int(std::clamp<qint64>(height - viewport()->height(), 0,
                                            qint64(std::numeric_limits<int>::max()))));
    viewport()->update();
}

CodeTextView::Row CodeTextView::rowAt(qint64 row) const {
    row = std::clamp<qint64>(row, 0, std::max<qint64>(0, m_rows - 1));
    const auto group =
        std::upper_bound(m_groupRows.begin(), m_groupRows.end(), row) - m_groupRows.begin() - 1;
    qsizetype line = qsizetype(group) * kGroup;
    qint64 first = m_groupRows[size_t(group)];
    while (first + rowsOf(line) <= row) {
        first += rowsOf(line);
        ++line;
    }
    return {line, qsizetype(row - first)};
}

// The reference points into the cache and holds only until the next call, which may clear or
// rehash it. Runs count from the start of the line, not of the text.
const std::vector<CodeRun>& CodeTextView::runsOf(qsizetype line) {
    static const std::vector<CodeRun> none;
    if (m_syntax == Syntax::plain) {
        return none;
    }
    if (auto it = m_runs.constFind(line); it != m_runs.constEnd()) {
        return *it;
    }
    // A full cache is emptied as a whole; lines still on screen are coloured again when next
    // painted.
    if (m_runs.size() >= kColouredLines) {
        m_runs.clear();
    }
    return *m_runs.insert(line, codeLineRuns(m_code->text.mid(lineStart(line), lineLength(line)), m_syntax));
}

void CodeTextView::paintEvent(QPaintEvent*) {
    if (!m_code || m_rows == 0) {
        return;
    }
    QPainter painter(viewport());
    const qint64 scroll = verticalScrollBar()->value();
    // With rows 19 high and a scroll value of 55, (55 - 12) / 19 gives row 2, and y becomes 12 +
    // 38 - 55 = -5, so a row partly scrolled off is still drawn. Inside the top padding the result
    // is held at row 0.
    const qint64 first = std::max<qint64>(0, qint64((qreal(scroll) - kPadding) / m_lineHeight));
    Row at = rowAt(first);
    qreal y = kPadding + qreal(first) * m_lineHeight - qreal(scroll);
    while (y < viewport()->height() && at.line < lineCount()) {
        const qsizetype from = at.row * m_columns;
        paintRow(painter, at.line, from, std::min(lineLength(at.line), from + m_columns), y);
        y += m_lineHeight;
        if (++at.row >= rowsOf(at.line)) {
            ++at.line;
            at.row = 0;
        }
    }
}

void CodeTextView::paintRow(QPainter& painter, qsizetype line, qsizetype from, qsizetype to, qreal y) {
    const QString& text = m_code->text;
    const qsizetype start = lineStart(line);
    const qsizetype length = lineLength(line);
    const qreal charWidth = m_metrics.charWidth;
    const auto xOf = [&](qsizetype column) { return kPadding + qreal(column - from) * charWidth; };

    // Selection ends relative to this line; they may be negative or past its end until cut to the
    // row. A selection of 95 to 130 on a line starting at 100 becomes -5 to 30, which fills a row
    // covering columns 0 to 20.
    const qsizetype selFrom = std::min(m_anchor, m_cursor) - start;
    const qsizetype selTo = std::max(m_anchor, m_cursor) - start;
    const qsizetype a = std::max(selFrom, from);
    const qsizetype b = std::min(selTo, to);
    const QColor selection = codeSelectionColor();
    if (a < b) {
        painter.fillRect(QRectF(xOf(a), y, qreal(b - a) * charWidth, m_lineHeight), selection);
    }
    if (to == length && selFrom <= length && selTo > length) {
        // The selected line break.
        painter.fillRect(QRectF(xOf(to), y, charWidth / 2, m_lineHeight), selection);
    }

    // A surrogate pair cut by the wrap is drawn whole on the first row.
    qsizetype drawFrom = from;
    qsizetype drawTo = to;
    if (drawFrom > 0 && drawFrom < length && text[start + drawFrom].isLowSurrogate()) {
        ++drawFrom;
    }
    // A row that ends before the line does is a full row, so the character at drawTo - 1 exists.
    if (drawTo < length && text[start + drawTo - 1].isHighSurrogate()) {
        ++drawTo;
    }
    const QColor plain = AppThemeContext::appCodeText();
    const auto draw = [&](qsizetype f, qsizetype t, const QColor& colour) {
        if (t <= f) {
            return;
        }
        QString piece = text.mid(start + f, t - f);
        // A tab takes one column, as on the grid.
        piece.replace(u'\t', u' ');
        painter.setPen(colour);
        m_metrics.drawText(painter, QPointF(xOf(f), y + m_ascent), piece, QFont::Normal);
    };
    // Draws left to right, with plain text in the gaps between runs, which must be in order of
    // start. A run of columns 5 to 13 on a row of 10 to 20 is coloured from 10 to 13, and the rest
    // is drawn plain.
    qsizetype at = drawFrom;
    for (const CodeRun& run : runsOf(line)) {
        if (run.start >= drawTo) {
            break;
        }
        const qsizetype f = std::max(run.start, at);
        const qsizetype t = std::min(run.start + run.length, drawTo);
        if (f >= t) {
            continue;
        }
        draw(at, f, plain);
        draw(f, t, codeStyleColor(run.style, plain));
        at = t;
    }
    draw(at, drawTo, plain);
}

void CodeTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Always gives an offset within the text: above the first row counts as the first row, below the
// last as the end of the text. Rounding picks the nearer edge of a character, and a point right of
// a line's end lands before its line break.
qsizetype CodeTextView::offsetAt(QPoint point) const {
    if (!m_code || m_rows == 0) {
        return 0;
    }
    const qreal contentY = qreal(point.y() + verticalScrollBar()->value()) - kPadding;
    if (contentY >= qreal(m_rows) * m_lineHeight) {
        return m_code->text.size();
    }
    const Row row = rowAt(qint64(std::floor(std::max<qreal>(0, contentY) / m_lineHeight)));
    const auto column = std::clamp<qsizetype>(
        qsizetype(std::lround((point.x() - kPadding) / std::max<qreal>(1, m_metrics.charWidth))), 0,
        m_columns);
    return lineStart(row.line) + std::min(lineLength(row.line), row.row * m_columns + column);
}

void CodeTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_cursor = offsetAt(event->position().toPoint());
    // With Shift the anchor stays, so the click extends the selection instead of starting a new
    // one.
    if (!(event->modifiers() & Qt::ShiftModifier)) {
        m_anchor = m_cursor;
    }
    viewport()->update();
}

void CodeTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls on.
    if (point.y() < 0) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (point.y() > viewport()->height()) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    // Taken after the scroll step, because offsetAt reads the scroll bar's current value.
    m_cursor = offsetAt(point);
    viewport()->update();
}

void CodeTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_code || event->button() != Qt::LeftButton) {
        return;
    }
    // The word under the pointer, within its line.
    const QString& text = m_code->text;
    const qsizetype at = offsetAt(event->position().toPoint());
    qsizetype from = at;
    qsizetype to = at;
    while (from > 0 && isCodeWordChar(text[from - 1])) {
        --from;
    }
    while (to < text.size() && isCodeWordChar(text[to])) {
        ++to;
    }
    // With no word character on either side both ends are equal, which clears the selection.
    m_anchor = from;
    m_cursor = to;
    viewport()->update();
}

void CodeTextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        // The Home and End branches below only scroll; the selection stays as it was.
        selectAll();
    } else if (event->key() == Qt::Key_Home || event->matches(QKeySequence::MoveToStartOfDocument)) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->key() == Qt::Key_End || event->matches(QKeySequence::MoveToEndOfDocument)) {
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

QString CodeTextView::selectedText() const {
    if (!m_code) {
        return {};
    }
    // A backward drag leaves the cursor before the anchor, so the ends are ordered first.
    const qsizetype from = std::min(m_anchor, m_cursor);
    return m_code->text.mid(from, std::max(m_anchor, m_cursor) - from);
}

void CodeTextView::selectAll() {
    m_anchor = 0;
    m_cursor = m_code ? m_code->text.size() : 0;
    viewport()->update();
}

void CodeTextView::copy() const {
    // An empty selection leaves the clipboard's content alone.
    if (m_anchor != m_cursor) {
        AppClipboard::setText(selectedText());
    }
}

} // namespace velmora
