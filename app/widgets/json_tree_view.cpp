/*
 * Turns a JSON text into flat lines, lays them out for a width, then paints them and maps points
 * back to toggles, buttons or text positions. The folds are a set of container paths; after
 * construction each change to it is followed by rebuild, which replaces the lines and drops the
 * layout and selection made for the old ones. Layout is lazy: painting, hit tests and position
 * lookups first call height with the block's width, which builds the layout only when that width
 * is new. Text coordinates are relative to textOrigin throughout, so drawing and clicking agree.
 */
#include "widgets/json_tree_view.h"

#include "theme/app_palette.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_icon.h"

#include <QFontMetricsF>
#include <QPainter>

namespace velmora {

namespace {
const QColor kMuted = QColor::fromRgba(0xFF7F848E);
const QColor kTool = QColor::fromRgba(0xFFB6BAC2);
const QMarginsF kDefaultPadding(14, 10, 14, 14);

QFont labelFont() {
    QFont f = AppFonts::code(10.5);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return f;
}
QFont toolFont() {
    return AppFonts::text(11.5, QFont::DemiBold);
}
} // namespace

// Members initialise in declaration order, which this relies on: m_params must be filled before
// the document reads its text and limit, and before the starting folds are moved out of it.
JsonTreeView::JsonTreeView(Params params)
    : m_params(std::move(params)), m_document(m_params.json, m_params.maxParseLength),
      m_collapsed(std::exchange(m_params.collapsed, {})) {
    rebuild();
}

// Sets the matcher along with the query, so a later setHighlightQuery with the same text returns
// early and leaves the folds alone. The selection must fit the current lines, and the next rebuild
// clears it.
void JsonTreeView::restore(const QString& query, const CodeSelection& selection) {
    m_query = query;
    m_matcher.emplace(query);
    m_selection = selection;
}

QMarginsF JsonTreeView::padding() const {
    return m_params.contentPadding.value_or(kDefaultPadding);
}

void JsonTreeView::rebuild() {
    m_lines = m_document.isTree() ? m_document.lines(m_collapsed) : highlightedJsonLines(m_params.json, true);
    // The old layout and selection refer to lines that have just been replaced, so neither may
    // outlive them.
    m_layout = CodeBlockLayout();
    m_selection = {};
}

void JsonTreeView::setHighlightQuery(const QString& query) {
    // The matcher test lets a first call with an empty query through, although m_query already
    // equals it.
    if (query == m_query && m_matcher) {
        return;
    }
    m_query = query;
    m_matcher.emplace(query);
    if (m_matcher->isEmpty()) {
        return;
    }
    const QSet<QString> open = m_document.pathsToOpen(m_collapsed, *m_matcher);
    // Without a fold to open, the rebuild is skipped and the user's selection survives a new
    // query.
    if (!open.isEmpty()) {
        m_collapsed -= open;
        rebuild();
    }
}

void JsonTreeView::toggle(int index) {
    if (index < 0 || index >= int(m_lines.togglePaths.size())) {
        return;
    }
    const QString& path = m_lines.togglePaths[size_t(index)];
    // remove() reports whether the path was folded, so one lookup decides the flip. The path is a
    // reference into m_lines and must not be used after rebuild replaces them.
    if (!m_collapsed.remove(path)) {
        m_collapsed.insert(path);
    }
    rebuild();
}

void JsonTreeView::foldOrUnfoldAll() {
    // One fold is enough to count as folded: a partly folded tree first opens completely, and the
    // next call folds the container paths.
    m_collapsed = m_collapsed.isEmpty() ? m_document.containerPaths() : QSet<QString>();
    rebuild();
}

qint64 JsonTreeView::keptBytes() const {
    qint64 paths = 0;
    for (const QString& path : m_collapsed) {
        // QString holds two bytes per character, so a path of 10 characters counts as 20 + 32 =
        // 52.
        paths += qint64(path.size()) * 2 + 32;
    }
    // Raw text of one line shares its characters with the text given.
    const bool shared =
        m_lines.lines.size() == 1 && m_lines.lines.front().text.constData() == m_params.json.constData();
    return (shared ? 0 : qint64(m_params.json.size()) * 2) + m_document.valueBytes() +
           codeLinesBytes(m_lines) + m_layout.keptBytes() + paths;
}

QString JsonTreeView::foldAllLabel() const {
    return anyFolded() ? QStringLiteral("Развернуть всё") : QStringLiteral("Свернуть всё");
}

void JsonTreeView::layOut(qreal width, const CodeMetrics& metrics) {
    const QMarginsF pad = padding();
    const qreal inner = width - pad.left() - pad.right();
    // The inner width is the only key of a built layout. Changed lines or metrics at the same
    // width go unnoticed here, which is why rebuild starts a fresh layout.
    if (m_layout.width() != inner) {
        m_layout.build(m_lines, metrics, inner, m_document.isTree());
    }
}

qreal JsonTreeView::height(qreal width) {
    const QMarginsF pad = padding();
    layOut(width, CodeMetrics::of(m_params.fontSize));
    return (m_document.isTree() ? kToolbarHeight : 0) + pad.top() + m_layout.height() + pad.bottom();
}

qreal JsonTreeView::estimatedHeight(const QString& json, qreal width, qreal fontSize,
                                    qsizetype maxParseLength) {
    const QMarginsF pad = kDefaultPadding;
    const CodeMetrics& metrics = CodeMetrics::of(fontSize);
    // Over the limit the text is shown as it is, without the toolbar.
    const bool tree = json.size() <= maxParseLength;
    const qsizetype rows =
        CodeBlockLayout::estimateRows(json, metrics, width - pad.left() - pad.right(), tree);
    return (tree ? kToolbarHeight : 0) + pad.top() + qreal(rows) * metrics.lineHeight + pad.bottom();
}

QRectF JsonTreeView::copyRect(const QRectF& rect) const {
    // The 20-pixel square is centred in the toolbar: (34 - 20) / 2 = 7 below its top.
    return QRectF(rect.right() - 12 - 20, rect.top() + (kToolbarHeight - 20) / 2, 20, 20);
}

QRectF JsonTreeView::foldAllRect(const QRectF& rect) const {
    // Measured with the font that paint uses. The width follows the label, so the clickable area
    // changes with the fold state.
    const qreal w = QFontMetricsF(toolFont()).horizontalAdvance(foldAllLabel()) + 12;
    return QRectF(copyRect(rect).left() - 8 - w, rect.top() + 6, w, kToolbarHeight - 12);
}

std::vector<CodePosition> JsonTreeView::matchPositions() const {
    // Raw text reports no matches because paint does not highlight them there either.
    if (!m_matcher || !m_document.isTree()) {
        return {};
    }
    return codeMatchPositions(m_lines, *m_matcher);
}

void JsonTreeView::paint(QPainter& painter, const QRectF& rect, const QRectF& clip, bool isCurrentMatch,
                         std::optional<CodePosition> currentAt) {
    // Called for its side effect: it makes sure the layout fits this width before anything is
    // drawn from it.
    height(rect.width());
    painter.save();
    paintCodeFrame(painter, rect, clip);
    // Inside the frame's border, but not inset at the clip's edges: a strip exposed by a scroll
    // must paint its edge rows as a whole repaint does, or the rows beside it stay cut.
    painter.setClipRect(visiblePart(rect.adjusted(1, 1, -1, -1), clip, 0), Qt::IntersectClip);
    if (m_document.isTree()) {
        const QRectF bar(rect.left(), rect.top(), rect.width(), kToolbarHeight);
        painter.setPen(FixedColors::codeDivider());
        painter.drawLine(QPointF(bar.left(), bar.bottom() - 0.5), QPointF(bar.right(), bar.bottom() - 0.5));
        painter.setFont(labelFont());
        painter.setPen(kMuted);
        painter.drawText(bar.adjusted(14, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("JSON"));
        painter.setFont(toolFont());
        painter.setPen(kTool);
        painter.drawText(foldAllRect(rect), Qt::AlignCenter, foldAllLabel());
        AppIcons::copy.paint(painter, copyRect(rect).adjusted(2, 2, -2, -2), kMuted);
    }
    CodeHighlight highlight;
    if (m_matcher && !m_matcher->isEmpty() && m_document.isTree()) {
        // Points into the member optional, so the highlight is good only while m_matcher is not
        // replaced, here within this call.
        highlight.matcher = &*m_matcher;
    }
    highlight.current = isCurrentMatch;
    highlight.currentAt = currentAt;
    highlight.selection = &m_selection;
    m_layout.paint(painter, textOrigin(rect), clip, m_lines, CodeMetrics::of(m_params.fontSize), highlight,
                   AppThemeContext::appCodeText());
    painter.restore();
}

JsonTreeView::HitResult JsonTreeView::hitTest(const QRectF& rect, QPointF point) {
    height(rect.width());
    if (!m_document.isTree() || !rect.contains(point)) {
        return {};
    }
    // The toolbar is settled completely here: a point beside both buttons hits nothing and is not
    // tried against the text lines.
    if (point.y() < rect.top() + kToolbarHeight) {
        if (copyRect(rect).contains(point)) {
            return {Hit::copy, -1};
        }
        if (foldAllRect(rect).contains(point)) {
            return {Hit::foldAll, -1};
        }
        return {};
    }
    // The index counts into the current togglePaths, as toggle() expects, and goes stale at the
    // next rebuild.
    const int toggle = m_layout.toggleAt(m_lines, point - textOrigin(rect));
    return toggle >= 0 ? HitResult{Hit::toggle, toggle} : HitResult{};
}

QPointF JsonTreeView::textOrigin(const QRectF& rect) const {
    const QMarginsF pad = padding();
    return {rect.left() + pad.left(), rect.top() + (m_document.isTree() ? kToolbarHeight : 0) + pad.top()};
}

std::optional<CodePosition> JsonTreeView::positionAt(const QRectF& rect, QPointF point, bool clamp) {
    height(rect.width());
    // The origin less the top padding is the toolbar's lower edge, or the block's top for raw
    // text. With the block at 100 and a padding of 10, a tree's text starts at 144 and points from
    // 134 down count, so padding is selectable and the toolbar is not.
    if (!clamp && (!rect.contains(point) || point.y() < textOrigin(rect).y() - padding().top())) {
        return std::nullopt;
    }
    return m_layout.positionAt(m_lines, point - textOrigin(rect),
                               CodeMetrics::of(m_params.fontSize).charWidth);
}

QPointF JsonTreeView::pointOf(const QRectF& rect, CodePosition at) {
    height(rect.width());
    return textOrigin(rect) + m_layout.pointOf(m_lines, at, CodeMetrics::of(m_params.fontSize).charWidth);
}

bool JsonTreeView::pressAt(const QRectF& rect, QPointF point, bool extend) {
    // A press beside the text passes an empty position on, which is how the selection learns to
    // clear.
    return m_selection.press(positionAt(rect, point, false), extend);
}

bool JsonTreeView::dragTo(const QRectF& rect, QPointF point) {
    // Clamping skips the early empty return in positionAt, which the dereference depends on; a
    // drag may therefore leave the block.
    return m_selection.drag(*positionAt(rect, point, true));
}

bool JsonTreeView::selectWordAt(const QRectF& rect, QPointF point) {
    const auto at = positionAt(rect, point, false);
    if (!at) {
        return false;
    }
    m_selection = codeWordAt(m_lines, *at);
    return true;
}

} // namespace velmora
