#pragma once
// The console's message list: a list view over MessageListModel with a delegate that paints the
// cards. It follows the newest message while the user is at the top; while the user reads
// further down, new rows enter above without moving the row on screen. It also scrolls to the
// current find match, offers "Наверх", reports the cut of the history once per filling, and runs
// the card actions (pin, copy, full-screen view, folding).

#include "components/console/message_list_model.h"
#include "platform/time/clock.h"
#include "platform/time/ui_timers.h"

#include <QListView>
#include <QPointer>

#include <chrono>
#include <optional>

class QToolButton;
class QPropertyAnimation;

namespace velmora {

class MainScreenController;

// What the list's fades read the time from and its "copied" tick waits on.
struct MessageListTime {
    const Clock* clock = &Clock::system();
    UiTimers* timers = &UiTimers::system();
};

class MessageListView : public QListView {
    Q_OBJECT
public:
    using Time = MessageListTime;

    explicit MessageListView(MainScreenController* controller, QWidget* parent = nullptr, Time time = {});
    ~MessageListView() override;

    MessageListModel* listModel() const { return m_model; }
    // The row's rectangle at its full height: the list keeps item heights in 16 bits, so a card
    // taller than 32,767 px would be painted, hit and found cut at that height.
    QRect visualRect(const QModelIndex& index) const override;
    QToolButton* scrollToTopButton() const { return m_toTop; }
    int hoveredRow() const { return m_hovered; }
    // The card actions fade in when the pointer enters a card and out when it leaves.
    static constexpr int kActionFadeMs = 130;
    // Under a flood the rows on screen change on every turn: they are painted again at most this
    // often, what changed meanwhile gathered; a message on its own shows at once.
    static constexpr std::chrono::milliseconds kFloodFrame{32};
    // The gaps above the first card and below the last.
    static constexpr int kTopPadding = 8;
    static constexpr int kBottomPadding = 16;
    // How much of the row's actions shows (0: hidden, 1: fully shown).
    qreal actionsOpacity(int row) const;

    // The user's actions on a row, as a click runs them.
    void togglePin(int row);
    void copyRow(int row);
    void openFullscreen(int row);
    void toggleFold(int row, int toggle);
    void foldOrUnfoldAll(int row);
    void copyJson(int row);
    bool isCopied(const MessageCard* card) const;
    // The row the keyboard is on while the list has focus: it shows its actions as a hovered
    // card does, and the keyboard's context menu acts on it.
    bool isKeyboardCurrent(int row) const;
    // Animates to the top over 300 ms.
    void showLatest();
    // While an animated scroll (to the top or to a match) runs.
    bool isScrolling() const;
    // The first row whose bottom lies below the top edge, or -1.
    int firstVisibleRow() const;
    // Brings the controller's current find match into view: its card, and inside a tall card
    // the match itself.
    void scrollToCurrentMatch();
    // Which of its card's matches the current find match is (the n-th of that message), or -1.
    int currentOccurrence() const;
    // The card whose content holds text selected by hand, or none; copying puts that text on
    // the clipboard.
    MessageCard* selectionCard() const;
    void copySelection();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Delegate;
    // A row on screen as it was painted: a repaint is owed where this changes.
    struct Shown {
        const Message* message;
        const MessageCard* card;
        QRect rect;
        bool operator==(const Shown&) const = default;
    };

    void controllerChanged();
    void rememberAnchor();
    void restoreAnchor();
    // Makes the cards of the rows on screen (a row is laid out at an estimate until then) and
    // lays the rows out again where a card's height is another; the rows above stay as they are,
    // so the rows on screen do not move.
    void makeShownCards();
    std::vector<Shown> shownRows() const;
    void repaintRows(const QRegion& changed);
    void cardAboutToBeMade();
    void cardMade(bool changed);
    qint64 fadeElapsedMs() const;
    void fadeTick();
    void dragScrollTick();
    void setHovered(int row);
    void placeToTop();
    // The viewport's background where the paint event reaches and no card's panel covers it.
    void paintGaps(const QRegion& region);
    bool actionsVisible(int row) const;
    void animateTo(int value, int ms);
    // The card under a point of the viewport with its row's rectangle.
    std::shared_ptr<MessageCard> cardAt(QPoint point, QRect* rowRect = nullptr) const;
    void selectIn(const std::shared_ptr<MessageCard>& card);
    void dragSelection(QPoint point);
    // What the keyboard's select-all and menu act on: the card with the selection, else the one
    // under the pointer.
    std::shared_ptr<MessageCard> keyboardCard() const;

    MainScreenController* m_controller;
    MessageListModel* m_model;
    Delegate* m_delegate;
    QToolButton* m_toTop;
    QPointer<QPropertyAnimation> m_animation;
    int m_hovered = -1;
    // The row the pointer left, while its actions fade out; the fade's start and repaints.
    int m_fadingOut = -1;
    Time m_time;
    std::optional<std::chrono::microseconds> m_fadeStart;
    UiDelay m_fadeTicker{*m_time.timers, [this] { fadeTick(); }};
    // What the user reads while rows change: the row's message and its top edge.
    const Message* m_anchor = nullptr;
    int m_anchorTop = 0;
    bool m_follow = false;
    quint64 m_revision = 0;
    int m_matchIndex = -1;
    qsizetype m_matchCount = 0;
    QString m_matchFind;
    const Message* m_matchMessage = nullptr;
    // The cards showing their "copied" tick, each with the wait that ends it.
    struct Copied {
        std::weak_ptr<MessageCard> card;
        std::unique_ptr<UiTimers::Handle> timer;
    };
    std::vector<Copied> m_copied;
    // The rows on screen before the rows change; making the shown cards, or painting.
    std::vector<Shown> m_shownBefore;
    bool m_makingCards = false;
    // Between rememberAnchor() and restoreAnchor(): the list's repaints are held back.
    bool m_holdingRepaints = false;
    // The rows' last repaint, and what changed since while it waits for kFloodFrame to pass.
    std::optional<std::chrono::microseconds> m_rowsPainted;
    QRegion m_rowsDue;
    std::unique_ptr<UiTimers::Handle> m_rowsWait;
    bool m_painting = false;
    // A card made outside makeShownCards() moved rows: the anchor taken before it was made.
    bool m_cardAnchor = false;
    // Selecting by hand: the card that holds the selection, whether a drag is extending it, and
    // the scrolling while the pointer is held past the top or bottom edge.
    std::weak_ptr<MessageCard> m_selection;
    bool m_selecting = false;
    QPoint m_dragPoint;
    UiDelay m_dragScroll{*m_time.timers, [this] { dragScrollTick(); }};
};

} // namespace velmora
