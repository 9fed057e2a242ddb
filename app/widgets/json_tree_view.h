#pragma once
// A JSON text as a foldable, searchable tree in a dark code block, painted from a flat line
// model: the message card and any other view that shows JSON embed it and hand it their paint
// and clicks. Text that is too long or not valid JSON is shown as coloured raw text, without the
// toolbar.

#include "widgets/code_block.h"

#include <QMarginsF>
#include <QSet>

#include <memory>
#include <optional>

namespace velmora {

class JsonTreeView {
public:
    struct Params {
        QString json;
        qreal fontSize = 12.5;
        std::optional<QMarginsF> contentPadding;
        qsizetype maxParseLength = JsonTreeDocument::kMaxParseLength;
        // The folds to start with, as a view of the same text had them.
        QSet<QString> collapsed{};
    };
    enum class Hit { none, toggle, foldAll, copy };
    struct HitResult {
        Hit hit = Hit::none;
        int toggle = -1;
    };

    static constexpr qreal kToolbarHeight = 34;

    explicit JsonTreeView(Params params);

    const QString& json() const { return m_params.json; }
    bool isTree() const { return m_document.isTree(); }
    bool anyFolded() const { return !m_collapsed.isEmpty(); }
    const QSet<QString>& collapsed() const { return m_collapsed; }
    const CodeLines& lines() const { return m_lines; }

    // A new find text opens the folded containers that hide a match.
    void setHighlightQuery(const QString& query);
    // The find text and the selection of a view this one takes over from: nothing opens.
    void restore(const QString& query, const CodeSelection& selection);
    const QString& highlightQuery() const { return m_query; }
    void toggle(int index);
    // "Развернуть всё" while anything is folded, else "Свернуть всё".
    void foldOrUnfoldAll();

    // Selecting by hand, for the widget that shows the view (rect is the block): a press in the
    // text starts a selection (extending moves the caret of the one there is) and a press beside
    // it clears it, a drag moves the caret, a double click takes a word. Folding clears it.
    // Each says whether the selection changed.
    bool pressAt(const QRectF& rect, QPointF point, bool extend);
    bool dragTo(const QRectF& rect, QPointF point);
    bool selectWordAt(const QRectF& rect, QPointF point);
    void selectAll() { m_selection = wholeCodeSelection(m_lines); }
    void clearSelection() { m_selection = {}; }
    bool hasSelection() const { return !m_selection.isEmpty(); }
    const CodeSelection& selection() const { return m_selection; }
    QString selectedText() const { return selectedCodeText(m_lines, m_selection, m_document.isTree()); }
    // Where a text position is drawn in the block.
    QPointF pointOf(const QRectF& rect, CodePosition at);
    // Whether a point of the block lies over the text (where a press selects).
    bool isOverText(const QRectF& rect, QPointF point) { return positionAt(rect, point, false).has_value(); }

    // Where the find highlights fall in the lines shown, in reading order.
    std::vector<CodePosition> matchPositions() const;

    qreal height(qreal width);
    // Lays the lines out at this width with metrics handed in, as a thread without the metrics'
    // cache does it; height() then takes that layout.
    void layOut(qreal width, const CodeMetrics& metrics);
    // About the heap the view keeps: its text, the parsed value, lines and layout.
    qint64 keptBytes() const;
    // About the height a view of this text would have at this width, with the default padding
    // and nothing folded, without reading the JSON (see CodeBlockLayout::estimateRows).
    static qreal estimatedHeight(const QString& json, qreal width, qreal fontSize,
                                 qsizetype maxParseLength = JsonTreeDocument::kMaxParseLength);
    // rect is the block; clip the part to paint. With currentAt only the match starting there is
    // the current one.
    void paint(QPainter& painter, const QRectF& rect, const QRectF& clip, bool isCurrentMatch,
               std::optional<CodePosition> currentAt = std::nullopt);
    HitResult hitTest(const QRectF& rect, QPointF point);
    QString foldAllLabel() const;

private:
    QMarginsF padding() const;
    void rebuild();
    QRectF foldAllRect(const QRectF& rect) const;
    QRectF copyRect(const QRectF& rect) const;
    QPointF textOrigin(const QRectF& rect) const;
    // The text position under a point; outside the text none, unless clamped to it.
    std::optional<CodePosition> positionAt(const QRectF& rect, QPointF point, bool clamp);

    Params m_params;
    JsonTreeDocument m_document;
    QSet<QString> m_collapsed;
    QString m_query;
    std::optional<TextMatcher> m_matcher;
    CodeLines m_lines;
    CodeBlockLayout m_layout;
    CodeSelection m_selection;
};

} // namespace velmora
