/*
 * Measures, paints and hit-tests one message card inside a row rectangle that the caller passes to
 * each call; the card is not a widget. Its body is either a JSON tree or plain code lines, built
 * on first need or built apart from a recipe and handed in through setContent. takeContent gives
 * the body away again, after keeping the tree's folds, selection and query for the next build.
 * Heights are cached per row width, and match positions until the body or the query changes. A
 * tree holds its own selection; for plain text the card holds it.
 */
#include "components/console/message_card.h"

#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "theme/theme_painting.h"
#include "widgets/app_icon.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace velmora {

namespace {
// Applies to plain text. A tree gets the full content rectangle and does its own spacing.
constexpr qreal kTextPadding = 12;
constexpr int kActionGap = 6;
// Inside the code frame's rounded corners, its border and their antialiasing.
constexpr qreal kCodeFrameInset = 16;

QString moduleText(const Message& m) {
    return m.module() ? *m.module() : QStringLiteral("Unknown");
}
} // namespace

MessageCard::MessageCard(MessagePtr message) : m_message(std::move(message)) {}

// Works from the recipe alone and reads no member of a card, so the body can be built apart from
// the card and installed later.
std::shared_ptr<MessageCard::Content> MessageCard::makeContent(const Recipe& recipe) {
    auto content = std::make_shared<Content>();
    const QString shown = JsonHelper::formatContent(recipe.message->displayContent());
    // JSON is tried first, and the tree is kept if it parsed or if the text is over the parse
    // limit. In the remaining case the tree is dropped and the plain lines below take its place.
    if (JsonHelper::isJson(shown)) {
        auto tree = std::make_unique<JsonTreeView>(JsonTreeView::Params{
            shown, kFontSize, std::nullopt, JsonTreeDocument::kMaxParseLength, recipe.collapsed});
        // Over the size limit the tree shows the raw text; JSON that does not read is plain text.
        if (tree->isTree() || shown.size() > JsonTreeDocument::kMaxParseLength) {
            // Comes before the layout below: the query can open folds, and that changes the
            // height.
            tree->restore(recipe.treeQuery, recipe.selection);
            content->tree = std::move(tree);
        }
    }
    if (!content->tree) {
        content->text = plainCodeLines(shown);
    }
    // A recipe without a row width leaves the layout to the first call that measures the body.
    if (recipe.rowWidth > 0 && recipe.metrics) {
        // Laying out a large text holds the UI thread as long as building it.
        layOut(*content, contentWidth(recipe.rowWidth), *recipe.metrics);
    }
    return content;
}

// Gathers what a rebuild needs, with the state saved by takeContent. The metrics are looked up
// here so that makeContent receives them ready, and a width of 0 asks for a body without layout.
MessageCard::Recipe MessageCard::recipe(int rowWidth) const {
    return Recipe{m_message,   m_collapsed, m_treeQuery,
                  m_selection, rowWidth,    rowWidth > 0 ? &CodeMetrics::of(kFontSize) : nullptr};
}

// The first body wins: a second one, or null, is refused with false and the card stays as it was.
// The match cache is dropped because it described an earlier body.
bool MessageCard::setContent(std::shared_ptr<Content> content) {
    if (m_content || !content) {
        return false;
    }
    m_content = std::move(content);
    m_matches.reset();
    // A find text that came while the card had no content opens what hides a match now.
    if (const QString query = m_query.value_or(QString()); m_content->tree && query != m_treeQuery) {
        m_content->tree->setHighlightQuery(query);
        m_treeQuery = query;
    }
    return true;
}

void MessageCard::buildContent() {
    if (!m_content) {
        setContent(makeContent(recipe()));
    }
}

// Builds the body on the spot if there is none, so whatever goes through here can be slow for a
// large message. The reference holds until takeContent gives the body away.
MessageCard::Content& MessageCard::content() {
    buildContent();
    return *m_content;
}

// Saves the tree's state for the next recipe; a plain text's selection is in m_selection already.
// The cached height is left alone, so the row keeps its size while the body is away.
std::shared_ptr<MessageCard::Content> MessageCard::takeContent() {
    if (m_content && m_content->tree) {
        const JsonTreeView& tree = *m_content->tree;
        m_collapsed = tree.collapsed();
        m_selection = tree.selection();
        m_treeQuery = tree.highlightQuery();
    }
    m_matches.reset();
    return std::move(m_content);
}

// Counts what the card holds now and does not build a body just to measure it.
qint64 MessageCard::contentBytes() const {
    if (!m_content) {
        return 0;
    }
    if (m_content->tree) {
        return m_content->tree->keptBytes();
    }
    return codeLinesBytes(m_content->text) + m_content->textLayout.keptBytes();
}

bool MessageCard::showsTree() {
    return content().tree != nullptr;
}

JsonTreeView* MessageCard::tree() {
    return content().tree.get();
}

// An unset query and an empty one are kept apart in m_query, but the tree sees both as empty text.
void MessageCard::setHighlightQuery(const std::optional<QString>& query) {
    if (query == m_query) {
        return;
    }
    m_query = query;
    m_matcher.reset();
    m_matches.reset();
    if (query) {
        m_matcher.emplace(*query);
    }
    if (m_content && m_content->tree) {
        JsonTreeView& tree = *m_content->tree;
        // With nothing folded beforehand a query has nothing to open, so the height stands and the
        // cache is kept.
        const bool before = tree.anyFolded();
        // A copy, not a reference: setHighlightQuery may change the tree's own set, and the two
        // are compared afterwards.
        const auto folded = tree.collapsed();
        tree.setHighlightQuery(query.value_or(QString()));
        m_treeQuery = tree.highlightQuery();
        if (before && tree.collapsed() != folded) {
            invalidate();
        }
    } else if (!m_content && !m_collapsed.isEmpty()) {
        // Folds may open once the content is built again: the height is not known until then.
        invalidate();
    }
}

// The result is cached until setContent, takeContent or a new query resets it. The first call
// after that builds the body if it is missing.
const std::vector<CodePosition>& MessageCard::matchPositions() {
    if (!m_matches) {
        Content& c = content();
        if (c.tree) {
            m_matches = c.tree->matchPositions();
        } else {
            m_matches = m_matcher ? codeMatchPositions(c.text, *m_matcher) : std::vector<CodePosition>();
        }
    }
    return *m_matches;
}

// An occurrence past the end falls back to the last match: with 3 matches, 5 gives index 2. A
// negative one, or no match, gives no point.
std::optional<QPoint> MessageCard::matchPoint(const QRect& row, int occurrence) {
    const std::vector<CodePosition>& matches = matchPositions();
    if (matches.empty() || occurrence < 0) {
        return std::nullopt;
    }
    return pointOf(row, matches[size_t(std::min<qsizetype>(occurrence, qsizetype(matches.size()) - 1))]);
}

// The gap between cards is the lower part of the row, so it is taken off the bottom alone.
QRect MessageCard::cardRect(const QRect& row) const {
    return row.adjusted(kSideMargin, 0, -kSideMargin, -kRowGap);
}

void MessageCard::layOut(Content& c, qreal width, const CodeMetrics& metrics) {
    if (c.tree) {
        c.tree->layOut(width, metrics);
        return;
    }
    const qreal inner = width - 2 * kTextPadding;
    // Rows are wrapped again only for a new inner width. A content width of 600 leaves 576 for the
    // text, and a second call with 600 costs nothing.
    if (c.textLayout.width() != inner) {
        c.textLayout.build(c.text, metrics, inner, false);
    }
}

qreal MessageCard::contentHeight(qreal width) {
    Content& c = content();
    if (c.tree) {
        return c.tree->height(width);
    }
    layOut(c, width, CodeMetrics::of(kFontSize));
    return c.textLayout.height() + 2 * kTextPadding;
}

// Measuring builds the body, so the result is kept for one row width. The sum (padding, header, a
// gap of 10, content, padding) is repeated in estimatedHeight, contentRect and paint, and these
// must change together. It is rounded up so that a fractional line height does not cut off the
// last row.
int MessageCard::height(int rowWidth) {
    if (m_cachedWidth != rowWidth) {
        const qreal width = contentWidth(rowWidth);
        m_cachedHeight =
            int(std::ceil(kPadding + kHeaderHeight + 10 + contentHeight(width) + kPadding)) + kRowGap;
        m_cachedWidth = rowWidth;
    }
    return m_cachedHeight;
}

// Guesses a row's height without a card or a built body. The width is the one contentRect arrives
// at for the same row.
int MessageCard::estimatedHeight(const Message& message, int rowWidth) {
    const qreal width = rowWidth - 2 * kSideMargin - 2 * kPadding;
    if (message.textBytes() >= kBuildAsideBytes) {
        // From the size alone: writing the text out would cost what building it aside saves.
        const CodeMetrics& metrics = CodeMetrics::of(kFontSize);
        // At least 8 columns, so that a very narrow row can't make the divisor below zero or
        // negative.
        const qreal columns = std::max<qreal>(8, std::floor((width - 2 * kTextPadding) / metrics.charWidth));
        // Two bytes count as one character, and line breaks are ignored. For example, 100000 bytes
        // over 100 columns make 500 rows.
        const qreal rows = std::ceil(qreal(message.textBytes()) / 2 / columns);
        return int(std::ceil(kPadding + kHeaderHeight + 10 + rows * metrics.lineHeight + 2 * kTextPadding +
                             kPadding)) +
               kRowGap;
    }
    const QString shown = JsonHelper::formatContent(message.displayContent());
    qreal content = 0;
    if (JsonHelper::isJson(shown)) {
        content = JsonTreeView::estimatedHeight(shown, width, kFontSize);
    } else {
        const CodeMetrics& metrics = CodeMetrics::of(kFontSize);
        const qsizetype rows = CodeBlockLayout::estimateRows(shown, metrics, width - 2 * kTextPadding, false);
        content = qreal(rows) * metrics.lineHeight + 2 * kTextPadding;
    }
    return int(std::ceil(kPadding + kHeaderHeight + 10 + content + kPadding)) + kRowGap;
}

QRect MessageCard::panelInterior(const QRect& row) {
    // Inside the rounded corners, the border and the antialiasing of both.
    constexpr int kInset = 24;
    return row.adjusted(kSideMargin + kInset, kInset, -kSideMargin - kInset, -kRowGap - kInset);
}

// Not a cheap getter: the height comes from contentHeight, which builds and lays out the body.
// Callers rely on this when they read the layout straight afterwards.
QRectF MessageCard::contentRect(const QRect& row) {
    const QRect card = cardRect(row);
    const qreal width = card.width() - 2 * kPadding;
    return QRectF(card.left() + kPadding, card.top() + kPadding + kHeaderHeight + 10, width,
                  contentHeight(width));
}

// Slots count from the right edge, so expand is outermost, then copy, then pin. Other actions get
// an empty rectangle, which contains no point.
QRect MessageCard::actionRect(const QRect& row, Action action) const {
    const QRect card = cardRect(row);
    int slot = 0;
    switch (action) {
    case Action::expand:
        slot = 0;
        break;
    case Action::copy:
        slot = 1;
        break;
    case Action::pin:
        slot = 2;
        break;
    default:
        return {};
    }
    const int right = card.right() - kPadding - slot * (kActionSize + kActionGap);
    // QRect::right() is the last pixel inside, hence the + 1: with right at 499 and a size of 30
    // the button covers 470 to 499.
    return QRect(right - kActionSize + 1, card.top() + kPadding, kActionSize, kActionSize);
}

QString MessageCard::actionLabel(Action action, bool copied) const {
    switch (action) {
    case Action::pin:
        return m_message->isPinned() ? QStringLiteral("Открепить") : QStringLiteral("Закрепить");
    case Action::copy:
        return copied ? QStringLiteral("Скопировано") : QStringLiteral("Копировать");
    case Action::expand:
        return QStringLiteral("Развернуть");
    case Action::foldAll:
        // Without a body the label follows the saved folds, which avoids building a tree for a
        // caption. A plain text body has nothing to fold and gives an empty label.
        if (!m_content) {
            return m_collapsed.isEmpty() ? QStringLiteral("Свернуть всё") : QStringLiteral("Развернуть всё");
        }
        return m_content->tree ? m_content->tree->foldAllLabel() : QString();
    case Action::copyJson:
        return QStringLiteral("Скопировать JSON");
    default:
        return {};
    }
}

MessageCard::Action MessageCard::actionForKey(const QKeyEvent& event) {
    // Tested before the modifiers: the copy shortcut holds a modifier itself and would be turned
    // away by the next check.
    if (event.matches(QKeySequence::Copy)) {
        return Action::copy;
    }
    // Shift, the keypad and a layout's own modifiers aside, no modifier may be held.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return Action::none;
    }
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Action::expand;
    case Qt::Key_Space:
    case Qt::Key_P:
    case 0x0417: // "З", on the key of P in the Russian layout
        return Action::pin;
    default:
        return Action::none;
    }
}

// The pin part comes from actionLabel, so the description changes with the pinned state.
QString MessageCard::keysDescription() const {
    return QStringLiteral("Enter — развернуть, Пробел или P — ") + actionLabel(Action::pin, false).toLower() +
           QStringLiteral(", Ctrl+C — копировать");
}

// Paints from back to front: the panel, the header, the action buttons, then the body cut to the
// visible part. While a body is being built aside, no step here may ask for it, or it would be
// built a second time on the spot.
void MessageCard::paint(QPainter& painter, const QRect& row, const QRect& clip, const PaintState& state) {
    // A content being built aside is not waited for: the card shows its frame until it comes.
    const bool waiting = !m_content && m_aside;
    if (!waiting) {
        // Called for its effect, to fill the height cache. If the cache is still valid but the
        // body was taken away, contentRect below builds it.
        height(row.width());
    }
    const QRect card = cardRect(row);
    const bool pinned = m_message->isPinned();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    BoxDecoration box = AppThemeContext::panelDecoration(12);
    box.color = AppThemeContext::appPanel();
    box.borderColor = pinned ? AppThemeContext::appAccent() : AppThemeContext::appBorder();
    box.borderWidth = pinned ? 2 : 1;
    box.shadows = state.hovered ? AppThemeContext::appSoftShadow() : AppShadows();
    // The code frame's body is painted over the panel, opaque in both themes: the panel is not
    // filled beneath it.
    const qreal contentTop = card.top() + kPadding + kHeaderHeight + 10;
    // While waiting, the frame fills what the card has left instead of being measured. The maximum
    // keeps a row that is too short from giving a negative height.
    const QRectF content = waiting ? QRectF(card.left() + kPadding, contentTop, card.width() - 2 * kPadding,
                                            std::max<qreal>(0, card.bottom() - kPadding - contentTop))
                                   : contentRect(row);
    const QRectF contentClip = QRectF(clip).intersected(content);
    // The hole is cut when the code background is opaque and part of the body is visible. It is 16
    // smaller on each side, so the panel still shows behind the rounded corners; otherwise the
    // whole panel is filled.
    const QRectF covered =
        AppThemeContext::appCodeBackground().alpha() == 255 && !contentClip.isEmpty()
            ? visiblePart(content, contentClip)
                  .adjusted(kCodeFrameInset, kCodeFrameInset, -kCodeFrameInset, -kCodeFrameInset)
            : QRectF();
    paintBoxDecoration(painter, visiblePart(QRectF(card), QRectF(clip)), box, covered);

    // Header: time, module pill, pin mark.
    const QRectF header(card.left() + kPadding, card.top() + kPadding, card.width() - 2 * kPadding,
                        kHeaderHeight);
    const QColor muted = AppThemeContext::appTextMuted();
    qreal x = header.left();
    AppIcons::schedule.paint(painter, QRectF(x, header.center().y() - 7, 14, 14), muted);
    x += 20;
    const QFont timeFont = AppFonts::code(12);
    painter.setFont(timeFont);
    painter.setPen(muted);
    const QString time = m_message->formattedTime();
    const qreal timeWidth = QFontMetricsF(timeFont).horizontalAdvance(time);
    painter.drawText(QRectF(x, header.top(), timeWidth + 2, header.height()), Qt::AlignVCenter, time);
    x += timeWidth + 12;
    const QFont pillFont = AppFonts::text(12, QFont::DemiBold);
    const QFontMetricsF pfm(pillFont);
    // The room for the buttons is kept free even while they are hidden, so the module pill does
    // not change its width when they appear.
    const qreal actionsLeft = actionRect(row, Action::pin).left() - 12;
    // With the buttons' limit at 400 and x at 100, a pinned card leaves 400 - 100 - 28 = 272 for
    // the pill and 252 for its text. The pill's limit does not go below 40, even if it then runs
    // into the buttons.
    const qreal maxPill = std::max<qreal>(40, actionsLeft - x - (pinned ? 28 : 0));
    const QString module = pfm.elidedText(moduleText(*m_message), Qt::ElideRight, maxPill - 20);
    const QRectF pill(x, header.center().y() - 11, std::min(maxPill, pfm.horizontalAdvance(module) + 20), 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppThemeContext::appAccentSoft());
    painter.drawRoundedRect(pill, 11, 11);
    painter.setFont(pillFont);
    painter.setPen(AppThemeContext::appAccent());
    painter.drawText(pill, Qt::AlignCenter, module);
    x = pill.right() + 8;
    if (pinned) {
        AppIcons::pushPin.paint(painter, QRectF(x, header.center().y() - 8, 16, 16),
                                AppThemeContext::appWarning());
    }
    if (state.actionsVisible && state.actionsOpacity > 0) {
        // A save of its own, so that the fading opacity does not carry over to the body painted
        // afterwards.
        painter.save();
        painter.setOpacity(state.actionsOpacity);
        for (const Action a : {Action::pin, Action::copy, Action::expand}) {
            const QRectF r = actionRect(row, a);
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppThemeContext::appPanelAlt());
            painter.drawRoundedRect(r, 8, 8);
            AppIcon icon = AppIcons::openInFull;
            QColor color = AppThemeContext::appTextSecondary();
            if (a == Action::pin) {
                icon = AppIcons::pushPin;
                color = pinned ? AppThemeContext::appWarning() : color;
            } else if (a == Action::copy) {
                icon = state.copied ? AppIcons::check : AppIcons::copy;
                color = state.copied ? AppThemeContext::appSuccess() : color;
            }
            icon.paint(painter, r.adjusted(6, 6, -6, -6), color);
        }
        painter.restore();
    }

    std::optional<CodePosition> currentAt;
    // waiting is tested first because matchPositions would build the body. The clamp is the same
    // as in matchPoint, so the marked match and the point given for it agree.
    if (!waiting && state.isCurrentMatch && state.currentOccurrence >= 0 && !matchPositions().empty()) {
        const std::vector<CodePosition>& matches = matchPositions();
        currentAt =
            matches[size_t(std::min<qsizetype>(state.currentOccurrence, qsizetype(matches.size()) - 1))];
    }
    if (waiting) {
        if (!contentClip.isEmpty()) {
            paintCodeFrame(painter, content, contentClip);
        }
    } else if (!contentClip.isEmpty()) {
        Content& c = this->content();
        if (c.tree) {
            c.tree->paint(painter, content, contentClip, state.isCurrentMatch, currentAt);
        } else {
            paintCodeFrame(painter, content, contentClip);
            CodeHighlight highlight;
            // An empty matcher is passed as null, so empty find text highlights nothing.
            highlight.matcher = m_matcher && !m_matcher->isEmpty() ? &*m_matcher : nullptr;
            highlight.current = state.isCurrentMatch;
            highlight.currentAt = currentAt;
            // When the card is the current match but no single occurrence is known, its highlights
            // turn bold together. With a known occurrence, currentAt tells it apart instead.
            highlight.weight = state.isCurrentMatch && !currentAt ? QFont::Bold : QFont::Medium;
            highlight.selection = &m_selection;
            c.textLayout.paint(painter, content.topLeft() + QPointF(kTextPadding, kTextPadding), contentClip,
                               c.text, CodeMetrics::of(kFontSize), highlight, AppThemeContext::appCodeText());
        }
    }
    painter.restore();
}

// The buttons go first, and count only while they are visible. A toggle carries the index of its
// fold; the other hits carry -1.
MessageCard::Hit MessageCard::hitTest(const QRect& row, QPoint point, bool actionsVisible) {
    if (actionsVisible) {
        for (const Action a : {Action::pin, Action::copy, Action::expand}) {
            if (actionRect(row, a).contains(point)) {
                return {a, -1};
            }
        }
    }
    // Plain text has no targets of its own, so outside the buttons it reports no action.
    JsonTreeView* tree = content().tree.get();
    if (!tree) {
        return {};
    }
    const JsonTreeView::HitResult hit = tree->hitTest(contentRect(row), point);
    switch (hit.hit) {
    case JsonTreeView::Hit::toggle:
        return {Action::toggle, hit.toggle};
    case JsonTreeView::Hit::foldAll:
        return {Action::foldAll, -1};
    case JsonTreeView::Hit::copy:
        return {Action::copyJson, -1};
    case JsonTreeView::Hit::none:
        break;
    }
    return {};
}

// For plain text bodies; callers send a tree elsewhere first. With clamp the bounds check is
// skipped, so a drag can go on outside the content. contentRect comes first because it lays out
// the text that positionAt reads.
std::optional<CodePosition> MessageCard::textPositionAt(const QRect& row, QPoint point, bool clamp) {
    const QRectF content = contentRect(row);
    if (!clamp && !content.contains(point)) {
        return std::nullopt;
    }
    const QPointF origin = content.topLeft() + QPointF(kTextPadding, kTextPadding);
    const Content& c = this->content();
    return c.textLayout.positionAt(c.text, QPointF(point) - origin, CodeMetrics::of(kFontSize).charWidth);
}

// The way back from textPositionAt: it adds the same padding that is subtracted there and used in
// paint. If one of the three changes alone, clicks and marks no longer meet the glyphs.
QPoint MessageCard::pointOf(const QRect& row, CodePosition at) {
    const QRectF content = contentRect(row);
    const Content& c = this->content();
    if (c.tree) {
        return c.tree->pointOf(content, at).toPoint();
    }
    const QPointF origin = content.topLeft() + QPointF(kTextPadding, kTextPadding);
    return (origin + c.textLayout.pointOf(c.text, at, CodeMetrics::of(kFontSize).charWidth)).toPoint();
}

bool MessageCard::pressAt(const QRect& row, QPoint point, bool extend) {
    if (JsonTreeView* tree = this->tree()) {
        return tree->pressAt(contentRect(row), point, extend);
    }
    // A press outside the content passes no position on, and the selection decides what that
    // means.
    return m_selection.press(textPositionAt(row, point, false), extend);
}

bool MessageCard::dragTo(const QRect& row, QPoint point) {
    if (JsonTreeView* tree = this->tree()) {
        return tree->dragTo(contentRect(row), point);
    }
    // The clamp is what lets the result be dereferenced without a check.
    return m_selection.drag(*textPositionAt(row, point, true));
}

bool MessageCard::selectWordAt(const QRect& row, QPoint point) {
    if (JsonTreeView* tree = this->tree()) {
        return tree->selectWordAt(contentRect(row), point);
    }
    // A point outside the content returns false and leaves the selection as it was.
    const auto at = textPositionAt(row, point, false);
    if (!at) {
        return false;
    }
    m_selection = codeWordAt(content().text, *at);
    return true;
}

void MessageCard::selectAll() {
    if (JsonTreeView* tree = this->tree()) {
        tree->selectAll();
    } else {
        m_selection = wholeCodeSelection(content().text);
    }
}

// Clears both places without building a body. m_selection may hold a copy saved from a tree by
// takeContent, which the next build would otherwise restore.
void MessageCard::clearSelection() {
    if (m_content && m_content->tree) {
        m_content->tree->clearSelection();
    }
    m_selection = {};
}

// While the body is away this is the saved selection, so the answer survives takeContent.
const CodeSelection& MessageCard::selection() const {
    return m_content && m_content->tree ? m_content->tree->selection() : m_selection;
}

bool MessageCard::hasSelection() const {
    return !selection().isEmpty();
}

// Unlike selection(), this needs the text itself and builds the body if it is missing.
QString MessageCard::selectedText() {
    const Content& c = content();
    return c.tree ? c.tree->selectedText() : selectedCodeText(c.text, m_selection, false);
}

bool MessageCard::isOverText(const QRect& row, QPoint point) {
    JsonTreeView* tree = this->tree();
    return tree ? tree->isOverText(contentRect(row), point) : textPositionAt(row, point, false).has_value();
}

// The lines belong to the body, so the reference ends when takeContent's caller lets the body go.
const CodeLines& MessageCard::lines() {
    const Content& c = content();
    return c.tree ? c.tree->lines() : c.text;
}

} // namespace velmora
