#include "components/console/message_list_view.h"

#include "components/console/fullscreen_view.h"
#include "components/console/message_list_accessible.h"
#include "controllers/main_screen_controller.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_action_menu.h"
#include "widgets/app_clipboard.h"
#include "widgets/app_icon.h"
#include "widgets/toast_center.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <limits>

namespace velmora {

namespace {
constexpr int kDividerHeight = 32;
constexpr int kCardCopiedMs = 1400;
// How often a drag held past an edge scrolls on, and the most it scrolls a step.
constexpr std::chrono::milliseconds kDragScrollTick{30};
constexpr int kDragScrollStep = 40;
// About one frame: the repaints of a fade.
constexpr std::chrono::milliseconds kFadeTick{16};
} // namespace

class MessageListView::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(MessageListView* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int width = m_view->viewport()->width();
        if (m_view->m_model->isDivider(index.row())) {
            return QSize(width, kDividerHeight);
        }
        return QSize(width, m_view->m_model->rowHeight(index.row(), width));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect rect = option.rect;
        MessageCard* card = m_view->m_model->shownCard(index.row());
        if (!card) {
            paintDivider(*painter, rect);
            return;
        }
        MessageCard::PaintState state;
        // The card the keyboard is on shows as the one under the pointer does.
        const bool onKeyboard = m_view->isKeyboardCurrent(index.row());
        state.hovered = m_view->m_hovered == index.row();
        state.actionsOpacity = onKeyboard ? 1.0 : m_view->actionsOpacity(index.row());
        state.actionsVisible = state.actionsOpacity > 0;
        state.copied = m_view->isCopied(card);
        const auto& matches = m_view->m_controller->searchMatches();
        const int current = m_view->m_controller->currentMatchIndex();
        state.isCurrentMatch =
            current >= 0 && current < matches.size() && matches[current] == card->message();
        state.currentOccurrence = state.isCurrentMatch ? m_view->currentOccurrence() : -1;
        card->paint(*painter, rect, m_view->viewport()->rect().intersected(rect), state);
        if (onKeyboard) {
            // The kit's focus ring on the card the keyboard is on (its actions show with it),
            // inside its border: a pinned card's border is in the accent too.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(AppThemeContext::appAccent(), 1.5));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(card->cardRect(rect)).adjusted(3.5, 3.5, -3.5, -3.5), 9, 9);
            painter->restore();
        }
    }

private:
    static void paintDivider(QPainter& p, const QRect& rect) {
        p.save();
        const QColor accent = AppThemeContext::appAccent();
        const QFont font = AppFonts::text(12, QFont::DemiBold);
        p.setFont(font);
        const QString label = QStringLiteral("Новые");
        const int textWidth = QFontMetrics(font).horizontalAdvance(label);
        const int y = rect.center().y() - MessageCard::kRowGap / 2;
        const int left = rect.left() + MessageCard::kSideMargin;
        const int right = rect.right() - MessageCard::kSideMargin;
        const int mid = (left + right) / 2;
        QColor line = accent;
        line.setAlphaF(0.35F);
        p.setPen(QPen(line, 1));
        p.drawLine(left, y, mid - textWidth / 2 - 10, y);
        p.drawLine(mid + textWidth / 2 + 10, y, right, y);
        p.setPen(accent);
        p.drawText(QRect(mid - textWidth / 2 - 4, y - 10, textWidth + 8, 20), Qt::AlignCenter, label);
        p.restore();
    }

    MessageListView* m_view;
};

MessageListView::MessageListView(MainScreenController* controller, QWidget* parent, Time time)
    : QListView(parent), m_controller(controller), m_model(new MessageListModel(controller, this)),
      m_delegate(new Delegate(this)), m_time(time) {
    setObjectName(QStringLiteral("messageList"));
    installMessageListAccessible();
    setAccessibleName(QStringLiteral("Сообщения"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUniformItemSizes(false);
    setLayoutMode(SinglePass);
    setResizeMode(Adjust);
    setViewportMargins(0, kTopPadding, 0, kBottomPadding);
    setSelectionMode(NoSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(40);
    auto paintBackground = [this] {
        QPalette pal = viewport()->palette();
        pal.setColor(QPalette::Base, AppThemeContext::appBackground());
        viewport()->setPalette(pal);
        viewport()->update();
    };
    paintBackground();
    AppThemeContext::onThemeChanged(this, paintBackground);
    // The list paints the viewport's background itself (paintGaps): not beneath
    // the cards, and not the window's beneath it all first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    m_toTop = new QToolButton(this);
    m_toTop->setObjectName(QStringLiteral("scrollToTop"));
    m_toTop->setToolTip(QStringLiteral("Наверх"));
    m_toTop->setAccessibleName(QStringLiteral("Наверх"));
    m_toTop->setFixedSize(48, 48);
    m_toTop->setIconSize(QSize(24, 24));
    auto paintToTop = [this] {
        m_toTop->setIcon(AppIcons::arrowUpward.icon(24, AppThemeContext::appOnAccent()));
        m_toTop->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; border: none; border-radius: 24px; }")
                .arg(AppThemeContext::appAccent().name()));
    };
    paintToTop();
    AppThemeContext::onThemeChanged(m_toTop, paintToTop);
    m_toTop->hide();
    connect(m_toTop, &QToolButton::clicked, this, &MessageListView::showLatest);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        makeShownCards();
        m_controller->updateScrollOffset(true, value);
    });
    connect(m_controller, &MainScreenController::changed, this, &MessageListView::controllerChanged);
    connect(m_model, &MessageListModel::aboutToApply, this, &MessageListView::rememberAnchor);
    connect(m_model, &MessageListModel::applied, this, &MessageListView::restoreAnchor);
    connect(m_model, &MessageListModel::cardAboutToBeMade, this, &MessageListView::cardAboutToBeMade);
    connect(m_model, &MessageListModel::cardMade, this, [this](int, bool changed) { cardMade(changed); });
    m_revision = m_controller->historyRevision();
}

MessageListView::~MessageListView() = default;

QRect MessageListView::visualRect(const QModelIndex& index) const {
    QRect rect = QListView::visualRect(index);
    if (rect.isValid() && rect.height() >= std::numeric_limits<qint16>::max() &&
        !m_model->isDivider(index.row())) {
        rect.setHeight(m_model->rowHeight(index.row(), viewport()->width()));
    }
    return rect;
}

void MessageListView::controllerChanged() {
    // Away from the top the new messages wait in the queue; they enter now, measured as they
    // are laid out, with the rows on screen kept in place.
    if (!m_controller->pendingMessages().isEmpty()) {
        m_controller->commitPendingMessages();
    }
    if (m_controller->historyTruncated()) {
        m_controller->acknowledgeHistoryTruncation();
        ToastWidget::show(this, QStringLiteral("Показаны последние 500 сообщений — старые скрыты"),
                          ToastType::info);
    }
    m_toTop->setVisible(m_controller->showScrollToTop());
    const auto& matches = m_controller->searchMatches();
    const int current = m_controller->currentMatchIndex();
    const Message* currentMessage =
        current >= 0 && current < matches.size() ? matches[current].get() : nullptr;
    if (current != m_matchIndex || matches.size() != m_matchCount ||
        m_controller->findQuery() != m_matchFind) {
        m_matchIndex = current;
        m_matchCount = matches.size();
        m_matchFind = m_controller->findQuery();
        m_matchMessage = currentMessage;
        m_model->applyPending();
        scrollToCurrentMatch();
        viewport()->update();
    } else if (currentMessage != m_matchMessage) {
        // The same place in the matches is another message's now: which card shows as current.
        m_matchMessage = currentMessage;
        viewport()->update();
    }
    // Everything else the list paints changes with its rows (see restoreAnchor) or its own state.
}

int MessageListView::firstVisibleRow() const {
    for (int y = 0; y < viewport()->height(); y += kDividerHeight) {
        const QModelIndex index = indexAt(QPoint(viewport()->width() / 2, y));
        if (!index.isValid()) {
            return -1;
        }
        if (!m_model->isDivider(index.row())) {
            return index.row();
        }
    }
    return -1;
}

void MessageListView::rememberAnchor() {
    m_follow = m_controller->isAtTop();
    m_anchor = nullptr;
    const int row = m_follow ? -1 : firstVisibleRow();
    if (row >= 0) {
        m_anchor = m_model->message(row).get();
        m_anchorTop = visualRect(m_model->index(row)).top();
    }
    m_shownBefore = shownRows();
    // Until restoreAnchor(): the list's own repaints are held back (see there).
    if (!m_holdingRepaints && !viewport()->testAttribute(Qt::WA_UpdatesDisabled)) {
        m_holdingRepaints = true;
        viewport()->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
}

std::vector<MessageListView::Shown> MessageListView::shownRows() const {
    std::vector<Shown> shown;
    const QModelIndex first = indexAt(QPoint(viewport()->width() / 2, 0));
    for (int row = first.isValid() ? first.row() : m_model->rowCount(); row < m_model->rowCount(); ++row) {
        const QRect rect = visualRect(m_model->index(row));
        if (rect.top() >= viewport()->height()) {
            break;
        }
        shown.push_back(Shown{m_model->message(row).get(), m_model->madeCard(row), rect});
    }
    return shown;
}

void MessageListView::makeShownCards() {
    if (m_makingCards || !isVisible()) {
        return;
    }
    m_makingCards = true;
    QScrollBar* bar = verticalScrollBar();
    // A card taller or shorter than its estimate moves the rows below it, which may bring other
    // rows on screen; a few rounds settle it.
    int shownFirst = 0;
    int shownLast = -1;
    for (int round = 0; round < 8; ++round) {
        executeDelayedItemsLayout();
        const QModelIndex first = indexAt(QPoint(viewport()->width() / 2, 0));
        if (!first.isValid()) {
            shownLast = -1;
            break;
        }
        int last = first.row();
        while (last + 1 < m_model->rowCount() &&
               visualRect(m_model->index(last + 1)).top() < viewport()->height()) {
            ++last;
        }
        // Rows entering at the top edge (scrolling up) must not push down what was on screen:
        // the first row that already had its card stays where it is. At the top of the list the
        // list stays at its top.
        int anchor = -1;
        for (int row = first.row(); bar->value() > 0 && row <= last && anchor < 0; ++row) {
            anchor = m_model->madeCard(row) ? row : -1;
        }
        const int anchorTop = anchor >= 0 ? visualRect(m_model->index(anchor)).top() : 0;
        shownFirst = first.row();
        shownLast = last;
        if (!m_model->makeCards(first.row(), last, viewport()->width())) {
            break;
        }
        scheduleDelayedItemsLayout();
        if (anchor >= 0) {
            executeDelayedItemsLayout();
            const int delta = visualRect(m_model->index(anchor)).top() - anchorTop;
            if (delta != 0) {
                bar->setValue(bar->value() + delta);
            }
        }
    }
    // What scrolled away lets its content go: only the cards on screen keep theirs.
    m_model->keepContents(shownFirst, shownLast);
    m_makingCards = false;
}

// A card made for a row off screen (a find match being brought into view, a test, assistive
// technology) changes that row's height: the rows on screen are kept where they are.
void MessageListView::cardAboutToBeMade() {
    if (m_makingCards || m_painting || m_cardAnchor) {
        return;
    }
    rememberAnchor();
    m_cardAnchor = true;
}

void MessageListView::cardMade(bool changed) {
    if (m_painting) {
        if (changed) {
            scheduleDelayedItemsLayout();
        }
        return;
    }
    if (!std::exchange(m_cardAnchor, false)) {
        return;
    }
    if (changed) {
        scheduleDelayedItemsLayout();
    }
    restoreAnchor();
}

// Only the rows that really entered (or left) above the row being read move it, so the offset
// changes by exactly their height; clamping at the end of the list is the only drift left.
// The list's own repaints are held back from rememberAnchor() on (the rows moving, the layout
// repaint everything, the shift scrolls the screen) and what the screen shows is compared
// instead: only the rows that differ are painted again, so a stream of new rows above the one
// being read repaints nothing.
void MessageListView::restoreAnchor() {
    QWidget* const screen = viewport();
    executeDelayedItemsLayout();
    if (m_follow) {
        verticalScrollBar()->setValue(0);
    } else if (m_anchor) {
        const int row = m_model->rowOf(m_anchor);
        if (row >= 0) {
            const int delta = visualRect(m_model->index(row)).top() - m_anchorTop;
            if (delta != 0) {
                verticalScrollBar()->setValue(verticalScrollBar()->value() + delta);
            }
        }
    }
    makeShownCards();
    if (std::exchange(m_holdingRepaints, false)) {
        screen->setAttribute(Qt::WA_UpdatesDisabled, false);
    }
    m_anchor = nullptr;
    if (m_hovered >= m_model->rowCount()) {
        m_hovered = -1;
    }
    const std::vector<Shown> now = shownRows();
    QRegion changed;
    for (const Shown& s : now) {
        if (std::find(m_shownBefore.begin(), m_shownBefore.end(), s) == m_shownBefore.end()) {
            changed += s.rect;
        }
    }
    for (const Shown& s : m_shownBefore) {
        if (std::find(now.begin(), now.end(), s) == now.end()) {
            changed += s.rect;
        }
    }
    // Below the last row: what a row that left showed there.
    const int bottom = now.empty() ? 0 : now.back().rect.bottom() + 1;
    const int bottomBefore = m_shownBefore.empty() ? 0 : m_shownBefore.back().rect.bottom() + 1;
    if (bottom != bottomBefore) {
        changed += QRect(0, std::min(bottom, bottomBefore), screen->width(), screen->height());
    }
    m_shownBefore.clear();
    if (!changed.isEmpty()) {
        repaintRows(changed.intersected(screen->rect()));
    }
}

void MessageListView::repaintRows(const QRegion& changed) {
    m_rowsDue += changed;
    if (m_rowsWait) {
        return;
    }
    const std::chrono::microseconds now = m_time.clock->steady();
    const std::chrono::microseconds since = m_rowsPainted ? now - *m_rowsPainted : kFloodFrame;
    if (since >= kFloodFrame) {
        m_rowsPainted = now;
        viewport()->update(std::exchange(m_rowsDue, {}));
        return;
    }
    m_rowsWait =
        m_time.timers->start(std::chrono::duration_cast<std::chrono::milliseconds>(kFloodFrame - since) +
                                 std::chrono::milliseconds(1),
                             [this] {
                                 m_rowsWait.reset();
                                 m_rowsPainted = m_time.clock->steady();
                                 viewport()->update(std::exchange(m_rowsDue, {}));
                             });
}

void MessageListView::animateTo(int value, int ms) {
    if (m_animation) {
        m_animation->stop();
    }
    auto* animation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(verticalScrollBar()->value());
    animation->setEndValue(value);
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool MessageListView::isScrolling() const {
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void MessageListView::showLatest() {
    if (verticalScrollBar()->value() != 0) {
        animateTo(0, 300);
    }
}

void MessageListView::scrollToCurrentMatch() {
    const auto& matches = m_controller->searchMatches();
    const int current = m_controller->currentMatchIndex();
    if (matches.isEmpty() || current < 0 || current >= matches.size()) {
        return;
    }
    const int row = m_model->rowOf(matches[current].get());
    if (row < 0) {
        return;
    }
    // Made first: the rows are laid out at its real height below.
    MessageCard* card = m_model->card(row);
    executeDelayedItemsLayout();
    const QRect rect = visualRect(m_model->index(row));
    const int value = verticalScrollBar()->value();
    const int rowTop = rect.top() + value;
    int target = rowTop - int((viewport()->height() - rect.height()) * 0.3);
    // In a card taller than the view the match itself is brought to the same height, so each
    // step through a long message moves to its own match.
    if (const auto point = card->matchPoint(rect, currentOccurrence())) {
        const int matchY = point->y() + value;
        const int margin = int(CodeMetrics::of(MessageCard::kFontSize).lineHeight);
        if (matchY - margin < target || matchY + margin > target + viewport()->height()) {
            target = matchY - int(viewport()->height() * 0.3);
        }
    }
    animateTo(std::clamp(target, 0, verticalScrollBar()->maximum()), 260);
    viewport()->update();
}

int MessageListView::currentOccurrence() const {
    const auto& matches = m_controller->searchMatches();
    const int current = m_controller->currentMatchIndex();
    if (current < 0 || current >= matches.size()) {
        return -1;
    }
    const Message* target = matches[current].get();
    int occurrence = 0;
    for (int i = 0; i < current; ++i) {
        occurrence += matches[i].get() == target ? 1 : 0;
    }
    return occurrence;
}

bool MessageListView::actionsVisible(int row) const {
    // On a narrow window the actions always show, elsewhere while the pointer is over the card.
    return row == m_hovered || window()->width() < 1024;
}

bool MessageListView::isCopied(const MessageCard* card) const {
    for (const Copied& copied : m_copied) {
        if (copied.card.lock().get() == card) {
            return true;
        }
    }
    return false;
}

qreal MessageListView::actionsOpacity(int row) const {
    if (window()->width() < 1024) {
        return row >= 0 ? 1.0 : 0.0;
    }
    const qreal shown = m_fadeStart ? std::min<qreal>(1.0, qreal(fadeElapsedMs()) / kActionFadeMs) : 1.0;
    if (row >= 0 && row == m_hovered) {
        return shown;
    }
    if (row >= 0 && row == m_fadingOut) {
        return 1.0 - shown;
    }
    return 0.0;
}

qint64 MessageListView::fadeElapsedMs() const {
    return m_fadeStart
               ? std::chrono::duration_cast<std::chrono::milliseconds>(m_time.clock->steady() - *m_fadeStart)
                     .count()
               : 0;
}

// While a fade runs: repaints only the two rows it touches.
void MessageListView::fadeTick() {
    for (const int row : {m_hovered, m_fadingOut}) {
        if (row >= 0 && row < m_model->rowCount()) {
            viewport()->update(visualRect(m_model->index(row)));
        }
    }
    if (fadeElapsedMs() >= kActionFadeMs) {
        m_fadingOut = -1;
        return;
    }
    m_fadeTicker.start(kFadeTick);
}

void MessageListView::dragScrollTick() {
    const int y = m_dragPoint.y();
    const int over = y < 0 ? y : y > viewport()->height() ? y - viewport()->height() : 0;
    if (over == 0) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + std::clamp(over, -kDragScrollStep, kDragScrollStep));
    dragSelection(m_dragPoint);
    m_dragScroll.start(kDragScrollTick);
}

void MessageListView::setHovered(int row) {
    if (row == m_hovered) {
        return;
    }
    const int old = std::exchange(m_hovered, row);
    m_fadingOut = old;
    m_fadeStart = m_time.clock->steady();
    if (!m_fadeTicker.isActive()) {
        m_fadeTicker.start(kFadeTick);
    }
    if (old >= 0) {
        viewport()->update(visualRect(m_model->index(old)));
    }
    if (row >= 0) {
        viewport()->update(visualRect(m_model->index(row)));
    }
}

std::shared_ptr<MessageCard> MessageListView::cardAt(QPoint point, QRect* rowRect) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || m_model->isDivider(index.row())) {
        return nullptr;
    }
    if (rowRect) {
        *rowRect = visualRect(index);
    }
    return m_model->sharedCard(index.row());
}

MessageCard* MessageListView::selectionCard() const {
    const std::shared_ptr<MessageCard> card = m_selection.lock();
    return card && card->hasSelection() ? card.get() : nullptr;
}

// One card holds a selection at a time: selecting in another clears the one before.
void MessageListView::selectIn(const std::shared_ptr<MessageCard>& card) {
    const std::shared_ptr<MessageCard> old = m_selection.lock();
    if (old && old != card) {
        old->clearSelection();
        viewport()->update();
    }
    m_selection = card;
}

void MessageListView::dragSelection(QPoint point) {
    const std::shared_ptr<MessageCard> card = m_selection.lock();
    const int row = card ? m_model->rowOf(card->message().get()) : -1;
    // The card left the list, or pinning gave its row a new card.
    if (row < 0 || m_model->madeCard(row) != card.get()) {
        m_selecting = false;
        m_dragScroll.stop();
        return;
    }
    const QRect rect = visualRect(m_model->index(row));
    if (card->dragTo(rect, point)) {
        viewport()->update();
    }
}

void MessageListView::copySelection() {
    if (MessageCard* card = selectionCard()) {
        AppClipboard::setText(card->selectedText());
    }
}

bool MessageListView::isKeyboardCurrent(int row) const {
    return row >= 0 && hasFocus() && currentIndex().row() == row;
}

std::shared_ptr<MessageCard> MessageListView::keyboardCard() const {
    std::shared_ptr<MessageCard> card = m_selection.lock();
    if (!card && currentIndex().isValid() && hasFocus()) {
        card = m_model->sharedCard(currentIndex().row());
    }
    if (!card && m_hovered >= 0) {
        card = m_model->sharedCard(m_hovered);
    }
    return card;
}

void MessageListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        m_dragPoint = point;
        dragSelection(point);
        // Held past the top or bottom edge, the list scrolls on and the selection follows.
        if ((point.y() < 0 || point.y() > viewport()->height()) && !m_dragScroll.isActive()) {
            m_dragScroll.start(kDragScrollTick);
        }
        return;
    }
    // Passing over a card waits for no content being built aside.
    const QModelIndex index = indexAt(point);
    MessageCard* card = index.isValid() ? m_model->shownCard(index.row()) : nullptr;
    setHovered(card ? index.row() : -1);
    const QRect rect = card ? visualRect(index) : QRect();
    const bool overText =
        card && card->hasContent() &&
        card->hitTest(rect, point, actionsVisible(m_hovered)).action == MessageCard::Action::none &&
        card->isOverText(rect, point);
    viewport()->setCursor(overText ? Qt::IBeamCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void MessageListView::leaveEvent(QEvent* event) {
    setHovered(-1);
    QListView::leaveEvent(event);
}

void MessageListView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    QRect rect;
    const std::shared_ptr<MessageCard> card = cardAt(point, &rect);
    m_selecting = false;
    if (!card) {
        selectIn(nullptr);
        return;
    }
    // The card's buttons keep the selection; a press in the text (a fold's row too) starts one.
    const MessageCard::Action action =
        card->hitTest(rect, point, actionsVisible(indexAt(point).row())).action;
    if (action != MessageCard::Action::none && action != MessageCard::Action::toggle) {
        return;
    }
    // The keyboard goes on from the card clicked; the row stays where the user sees it.
    setAutoScroll(false);
    setCurrentIndex(indexAt(point));
    setAutoScroll(true);
    const bool extend = (event->modifiers() & Qt::ShiftModifier) && m_selection.lock() == card;
    selectIn(card);
    if (card->pressAt(rect, point, extend)) {
        viewport()->update(rect);
    }
    m_selecting = card->isOverText(rect, point);
    m_dragPoint = point;
}

void MessageListView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    QRect rect;
    const QPoint point = event->position().toPoint();
    if (const std::shared_ptr<MessageCard> card = cardAt(point, &rect)) {
        selectIn(card);
        if (card->selectWordAt(rect, point)) {
            viewport()->update(rect);
            m_selecting = true;
        }
    }
}

void MessageListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_dragScroll.stop();
    // A press that selected text is not a click.
    if (std::exchange(m_selecting, false) && selectionCard()) {
        return;
    }
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    MessageCard* card = index.isValid() ? m_model->card(index.row()) : nullptr;
    if (!card) {
        return;
    }
    const int row = index.row();
    const MessageCard::Hit hit = card->hitTest(visualRect(index), point, actionsVisible(row));
    switch (hit.action) {
    case MessageCard::Action::pin:
        togglePin(row);
        break;
    case MessageCard::Action::copy:
        copyRow(row);
        break;
    case MessageCard::Action::expand:
        openFullscreen(row);
        break;
    case MessageCard::Action::toggle:
        toggleFold(row, hit.toggle);
        break;
    case MessageCard::Action::foldAll:
        foldOrUnfoldAll(row);
        break;
    case MessageCard::Action::copyJson:
        copyJson(row);
        break;
    case MessageCard::Action::none:
        break;
    }
}

void MessageListView::keyPressEvent(QKeyEvent* event) {
    // Copying takes the selected text; without a selection, the card the keyboard is on.
    if (event->matches(QKeySequence::Copy) && selectionCard()) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        if (const std::shared_ptr<MessageCard> card = keyboardCard()) {
            selectIn(card);
            card->selectAll();
            viewport()->update();
        }
        return;
    }
    const int row = currentIndex().row();
    const MessageCard* card = isKeyboardCurrent(row) ? m_model->card(row) : nullptr;
    switch (card ? MessageCard::actionForKey(*event) : MessageCard::Action::none) {
    case MessageCard::Action::pin: {
        // The keyboard stays on the message it pinned, wherever its row went.
        const MessagePtr message = card->message();
        togglePin(row);
        m_model->applyPending();
        setCurrentIndex(m_model->index(m_model->rowOf(message.get())));
        return;
    }
    case MessageCard::Action::copy:
        copyRow(row);
        return;
    case MessageCard::Action::expand:
        openFullscreen(row);
        return;
    default:
        break;
    }
    // The list's own copy would take the row's text.
    if (!event->matches(QKeySequence::Copy)) {
        QListView::keyPressEvent(event);
    }
}

QModelIndex MessageListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QListView::moveCursor(action, modifiers);
    if (!next.isValid() || !m_model->isDivider(next.row())) {
        return next;
    }
    // The "Новые" line is no message: the keyboard steps over it, on in the way it went.
    const bool back = action == MoveUp || action == MovePageUp || action == MovePrevious ||
                      action == MoveLeft || action == MoveEnd;
    for (const int row : {next.row() + (back ? -1 : 1), next.row() + (back ? 1 : -1)}) {
        if (row >= 0 && row < m_model->rowCount() && !m_model->isDivider(row)) {
            return m_model->index(row);
        }
    }
    return currentIndex();
}

void MessageListView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    QPoint point = event->pos();
    std::shared_ptr<MessageCard> card;
    if (event->reason() == QContextMenuEvent::Mouse) {
        card = cardAt(point);
    } else {
        // From the keyboard: the card with the selection, else the one under the pointer.
        card = keyboardCard();
        const int row = card ? m_model->rowOf(card->message().get()) : -1;
        if (row < 0) {
            return;
        }
        const QRect rect = visualRect(m_model->index(row));
        point = card->hasSelection() ? card->pointOf(rect, card->selection().caret) : rect.center();
    }
    if (!card) {
        return;
    }
    QPointer<MessageListView> self(this);
    std::function<void()> copy;
    if (card.get() == selectionCard()) {
        copy = [self] {
            if (self) {
                self->copySelection();
            }
        };
    }
    const auto selectAll = [self, weak = std::weak_ptr<MessageCard>(card)] {
        const std::shared_ptr<MessageCard> c = weak.lock();
        if (self && c) {
            self->selectIn(c);
            c->selectAll();
            self->viewport()->update();
        }
    };
    // The card's own actions too, so a keyboard reaches them.
    const auto onCard = [self, weak = std::weak_ptr<MessageCard>(card)](void (MessageListView::*act)(int)) {
        return [self, weak, act] {
            const std::shared_ptr<MessageCard> c = weak.lock();
            const int at = self && c ? self->m_model->rowOf(c->message().get()) : -1;
            if (at >= 0) {
                (self.data()->*act)(at);
            }
        };
    };
    showActionMenu(viewport(), QRect(point, QSize(1, 1)), MenuSide::alignLeft,
                   {AppAction{QStringLiteral("Копировать"), AppIcons::copy, std::move(copy), false},
                    AppAction{QStringLiteral("Выделить всё"), AppIcons::selectAll, selectAll, false},
                    AppAction{card->actionLabel(MessageCard::Action::pin, false), AppIcons::pushPin,
                              onCard(&MessageListView::togglePin), false},
                    AppAction{card->actionLabel(MessageCard::Action::expand, false), AppIcons::openInFull,
                              onCard(&MessageListView::openFullscreen), false}},
                   {}, {.name = QStringLiteral("Действия с сообщением")});
}

bool MessageListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Paint) {
        // Rows reach the screen by ways that make no cards first (a scroll bar dragged, folds
        // opened); their cards are made before they are painted.
        makeShownCards();
        paintGaps(static_cast<QPaintEvent*>(event)->region());
        m_painting = true;
        const bool done = QListView::viewportEvent(event);
        m_painting = false;
        return done;
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (MessageCard* card = index.isValid() ? m_model->card(index.row()) : nullptr) {
            const auto hit = card->hitTest(visualRect(index), help->pos(), actionsVisible(index.row()));
            const QString tip = card->actionLabel(hit.action, isCopied(card));
            if (!tip.isEmpty() && hit.action != MessageCard::Action::toggle) {
                QToolTip::showText(help->globalPos(), tip, viewport());
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

void MessageListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeToTop();
    makeShownCards();
}

// Under a flood the whole screen is painted again each frame: the background beneath the cards
// would be filled only to be covered by their panels.
void MessageListView::paintGaps(const QRegion& region) {
    QRegion gaps = region;
    if (AppThemeContext::appPanel().alpha() == 255) {
        const QRect screen = viewport()->rect();
        const QModelIndex first = indexAt(QPoint(screen.width() / 2, 0));
        for (int row = first.isValid() ? first.row() : m_model->rowCount(); row < m_model->rowCount();
             ++row) {
            const QRect rect = visualRect(m_model->index(row));
            if (rect.top() >= screen.height()) {
                break;
            }
            if (!m_model->isDivider(row)) {
                gaps -= MessageCard::panelInterior(rect).intersected(screen);
            }
        }
    }
    QPainter painter(viewport());
    for (const QRect& r : gaps) {
        painter.fillRect(r, AppThemeContext::appBackground());
    }
}

void MessageListView::placeToTop() {
    m_toTop->move(width() - m_toTop->width() - 28, height() - m_toTop->height() - 24);
}

void MessageListView::togglePin(int row) {
    const MessagePtr message = m_model->message(row);
    if (!message) {
        return;
    }
    m_controller->togglePin(message);
    ToastWidget::show(this,
                      message->isPinned() ? QStringLiteral("Сообщение закреплено")
                                          : QStringLiteral("Сообщение откреплено"),
                      message->isPinned() ? ToastType::success : ToastType::info);
}

void MessageListView::copyRow(int row) {
    MessageCard* card = m_model->card(row);
    if (!card) {
        return;
    }
    AppClipboard::setText(card->message()->displayContent());
    if (isCopied(card)) {
        return; // the tick goes 1400 ms after the first copy
    }
    std::shared_ptr<MessageCard> shared = m_model->sharedCard(row);
    viewport()->update();
    const std::weak_ptr<MessageCard> weak(shared);
    m_copied.push_back(
        Copied{weak, m_time.timers->start(std::chrono::milliseconds(kCardCopiedMs), [this, weak] {
                   // Ends this wait too: a handle may go inside its own callback.
                   std::erase_if(m_copied, [&](const Copied& c) {
                       return c.card.expired() || (!weak.expired() && c.card.lock() == weak.lock());
                   });
                   viewport()->update();
               })});
}

void MessageListView::openFullscreen(int row) {
    if (const MessagePtr message = m_model->message(row)) {
        FullscreenView::show(this, message);
    }
}

void MessageListView::toggleFold(int row, int toggle) {
    MessageCard* card = m_model->card(row);
    if (!card || !card->tree()) {
        return;
    }
    rememberAnchor();
    card->tree()->toggle(toggle);
    card->invalidate();
    m_model->rowResized(row);
    restoreAnchor();
}

void MessageListView::foldOrUnfoldAll(int row) {
    MessageCard* card = m_model->card(row);
    if (!card || !card->tree()) {
        return;
    }
    card->tree()->foldOrUnfoldAll();
    card->invalidate();
    m_model->rowResized(row);
    makeShownCards();
}

void MessageListView::copyJson(int row) {
    MessageCard* card = m_model->card(row);
    if (!card || !card->tree()) {
        return;
    }
    AppClipboard::setText(card->tree()->json());
    ToastWidget::show(this, QStringLiteral("JSON скопирован"), ToastType::success);
}

} // namespace velmora
