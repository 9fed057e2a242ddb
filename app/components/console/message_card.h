#pragma once
// One log message as the console list paints it: header (time, module, pin) with the actions,
// then the content as a JSON tree or as a code block. A card lives in its list row; pinning or
// unpinning gives the row a new card, so its folds and its "copied" tick start afresh.
// What the content builds (its text, the parsed tree, a line for every node, the layout) is many
// times the message's own size: the list keeps it only while the card is on screen. Without it
// the card keeps its folds, find text, selection and height, and builds it again when it is
// painted or asked about its content.

#include "models/message.h"
#include "widgets/json_tree_view.h"

#include <QRect>

#include <atomic>

class QKeyEvent;

#include <memory>
#include <optional>

namespace velmora {

class MessageCard {
public:
    enum class Action { none, pin, copy, expand, toggle, foldAll, copyJson };
    struct Hit {
        Action action = Action::none;
        int toggle = -1;
    };
    struct PaintState {
        bool hovered = false;
        bool actionsVisible = false;
        qreal actionsOpacity = 1.0; // while the actions fade in or out
        bool copied = false;
        bool isCurrentMatch = false;
        // Which of the card's own matches is the current one (the n-th in reading order); -1
        // marks every match of a current card.
        int currentOccurrence = -1;
    };

    static constexpr int kSideMargin = 16;
    static constexpr int kRowGap = 10;
    static constexpr int kPadding = 14;
    static constexpr int kHeaderHeight = 28;
    static constexpr int kActionSize = 28;
    static constexpr qreal kFontSize = 12.5;

    // Makes no GUI call, so a card can be made and freed on any thread. It builds no content.
    explicit MessageCard(MessagePtr message);

    const MessagePtr& message() const { return m_message; }
    bool showsTree();
    JsonTreeView* tree();

    // The content, built when the card has none: the JSON tree, or the lines of a code block.
    struct Content {
        std::unique_ptr<JsonTreeView> tree;
        CodeLines text;
        CodeBlockLayout textLayout;
    };
    bool hasContent() const { return m_content != nullptr; }
    void buildContent();
    // Hands the content over (to be freed elsewhere); the card keeps what it needs to build it
    // again as it was.
    std::shared_ptr<Content> takeContent();

    // A message this large has its content built on a pool thread: building it would hold the
    // window longer than a frame. Until it comes the card paints its frame without it.
    static constexpr qint64 kBuildAsideBytes = 256 * 1024;
    bool buildsAside() const { return m_message->textBytes() >= kBuildAsideBytes; }
    // What building the content needs, as plain values, and the building itself (any thread).
    struct Recipe {
        MessagePtr message;
        QSet<QString> collapsed;
        QString treeQuery;
        CodeSelection selection;
        // The row width to lay the content out at where it is built, with the code metrics read
        // on the UI thread (their cache is the UI thread's); none: laid out when it is painted.
        int rowWidth = -1;
        const CodeMetrics* metrics = nullptr;
    };
    Recipe recipe(int rowWidth = -1) const;
    static std::shared_ptr<Content> makeContent(const Recipe& recipe);
    // Takes a content built from recipe() unless the card has built one meanwhile; false then.
    bool setContent(std::shared_ptr<Content> content);
    // While a content is being built for it elsewhere: whether it is still wanted (the card is
    // on screen), read by the builder before it starts; none when no content is being built.
    using Wanted = std::shared_ptr<std::atomic<bool>>;
    bool isBuildingAside() const { return m_aside != nullptr; }
    const Wanted& buildingAside() const { return m_aside; }
    void setBuildingAside(Wanted wanted) { m_aside = std::move(wanted); }
    // About the heap the content keeps; 0 without it.
    qint64 contentBytes() const;
    // Whether the card knows its height at this row width without building its content.
    bool knowsHeight(int rowWidth) const { return m_content || m_cachedWidth == rowWidth; }

    // The find text the card highlights (none: nothing); a JSON tree opens what hides a match.
    void setHighlightQuery(const std::optional<QString>& query);
    const std::optional<QString>& highlightQuery() const { return m_query; }

    // The height of the row at this width, margins included; cached per width and folds.
    int height(int rowWidth);
    // About the height the card of this message would have at this row width, from its text
    // alone: what the list lays a row out with until the row is painted.
    static int estimatedHeight(const Message& message, int rowWidth);
    void paint(QPainter& painter, const QRect& row, const QRect& clip, const PaintState& state);
    Hit hitTest(const QRect& row, QPoint point, bool actionsVisible);
    // Where each action sits, for tooltips and tests.
    QRect actionRect(const QRect& row, Action action) const;
    // A part of the row the card always covers with its opaque panel, whatever its border and
    // corners: the list paints no background beneath it.
    static QRect panelInterior(const QRect& row);
    QString actionLabel(Action action, bool copied) const;
    // What a key does to the card the keyboard is on: Enter opens the full-screen view, Space or
    // P pins and unpins, Ctrl+C copies as the button does; none for any other key.
    static Action actionForKey(const QKeyEvent& event);
    // Those keys, as assistive technology reads them with the card.
    QString keysDescription() const;

    void invalidate() {
        m_cachedWidth = -1;
        m_matches.reset();
    }

    // The find highlights of the content in reading order, and where the n-th is drawn in the
    // row (the middle of its line); none without highlights. Past the last it is the last.
    const std::vector<CodePosition>& matchPositions();
    std::optional<QPoint> matchPoint(const QRect& row, int occurrence);

    // Selecting the content by hand, as JsonTreeView does it, for the list that paints the card.
    bool pressAt(const QRect& row, QPoint point, bool extend);
    bool dragTo(const QRect& row, QPoint point);
    bool selectWordAt(const QRect& row, QPoint point);
    void selectAll();
    void clearSelection();
    bool hasSelection() const;
    const CodeSelection& selection() const;
    QString selectedText();
    bool isOverText(const QRect& row, QPoint point);
    // Where a position of the content's lines is drawn.
    QPoint pointOf(const QRect& row, CodePosition at);
    const CodeLines& lines();
    // The card's box within its row (the row keeps a gap below it).
    QRect cardRect(const QRect& row) const;

private:
    static qreal contentWidth(int rowWidth) { return rowWidth - 2 * kSideMargin - 2 * kPadding; }
    static void layOut(Content& content, qreal width, const CodeMetrics& metrics);
    QRectF contentRect(const QRect& row);
    qreal contentHeight(qreal width);
    // The code block's text position under a point, as in JsonTreeView.
    std::optional<CodePosition> textPositionAt(const QRect& row, QPoint point, bool clamp);

    Content& content();

    MessagePtr m_message;
    std::shared_ptr<Content> m_content;
    Wanted m_aside;
    // What outlives the content: the tree's folds and the find text it has seen, the selection.
    QSet<QString> m_collapsed;
    QString m_treeQuery;
    CodeSelection m_selection;
    std::optional<QString> m_query;
    std::optional<TextMatcher> m_matcher;
    std::optional<std::vector<CodePosition>> m_matches;
    int m_cachedWidth = -1;
    int m_cachedHeight = 0;
};

} // namespace velmora
