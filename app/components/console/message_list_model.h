#pragma once
// The rows of the console list: pinned messages, the divider "Новые" when both groups have
// messages, then the others, each group newest first; only messages of the active source that
// pass the module filter. It follows the history's reports (rows in at the top, rows cut, a pin
// moved) and applies them once per event-loop turn; a change of source or filter rebuilds it.
// A row's card is made when the row is first painted or used: until then the row is laid out
// at a height estimated from its text, so a message that only passes through the list costs
// neither a card nor its teardown. A card keeps its content (its lines, its tree) only while it
// is on screen, and what those keep counts in the history's budget. Cards, contents and messages
// that leave are let go off the UI thread.

#include "components/console/message_card.h"
#include "models/message_history.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QThreadPool>

#include <memory>
#include <unordered_set>
#include <vector>

namespace velmora {

class MainScreenController;

class MessageListModel : public QAbstractListModel, private HistoryListener {
    Q_OBJECT
public:
    enum Role { CardRole = Qt::UserRole + 1, DividerRole };

    explicit MessageListModel(MainScreenController* controller, QObject* parent = nullptr);
    ~MessageListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    bool isDivider(int row) const;
    MessagePtr message(int row) const;
    // The row's card with its content, made now when the row has none yet; none for the divider.
    MessageCard* card(int row);
    std::shared_ptr<MessageCard> sharedCard(int row);
    // The row's card for painting: with its content, unless that is being built aside.
    MessageCard* shownCard(int row);
    // The row's card when it has been made, without making it.
    MessageCard* madeCard(int row) const;
    // The row's height at this width: its card's once made, else the estimate from its text.
    int rowHeight(int row, int width);
    // Makes the cards of the rows first..last (inclusive) with their contents; true when a
    // height the rows were laid out with changed.
    bool makeCards(int first, int last, int width);
    // The rows first..last (inclusive) are on screen: the cards of all others let their contents
    // go, and the history counts what the rest keep.
    void keepContents(int first, int last);
    // A card's height changed (a fold): the view lays the rows out again.
    void rowResized(int row);
    int rowOf(const Message* message) const;
    int pinnedCount() const { return m_pinned; }

    // Applies what the history reported since the last turn; the view calls it before it anchors.
    void applyPending();

signals:
    // Before and after the rows change, so the view can keep what the user reads in place.
    void aboutToApply();
    void applied();
    // A row laid out at its estimate got its card outside makeCards(): before (the layout still
    // holds the estimate) and after; changed says whether the row's height is another now.
    void cardAboutToBeMade(int row);
    void cardMade(int row, bool changed);

private:
    struct Row {
        MessagePtr message; // none for the divider
        quint64 seq = 0;
        std::shared_ptr<MessageCard> card{}; // none until the row is painted or used
        // The estimated height and the width it is for (-1: none yet).
        int estimateWidth = -1;
        int estimate = 0;
        // The height the row was last laid out with and at which width (-1: never laid out).
        int laidWidth = -1;
        int laidHeight = 0;
    };

    void historyInserted(size_t count) override;
    void historyRemoved(const std::vector<MessagePtr>& removed) override;
    void historyPinMoved(const MessagePtr& message) override;
    void historyReset() override;
    void schedule();
    void rebuild();
    void updateDivider();
    void insertAt(int at, std::vector<Row> rows);
    void removeRow(int row);
    int unpinnedStart() const { return m_pinned + (m_hasDivider ? 1 : 0); }
    std::shared_ptr<MessageCard> makeCard(const MessagePtr& message) const;
    // Removes the rows from..to (inclusive) in one step.
    void removeRowRange(int from, int to);
    void updateHighlights(int first, int last);
    // Builds a large card's content on a pool thread, laid out at the row width when it is
    // known, and hands it to the card when it is done.
    void buildAside(const std::shared_ptr<MessageCard>& card, int rowWidth);
    QCoro::Task<> finishAside(std::weak_ptr<MessageCard> card,
                              QFuture<std::shared_ptr<MessageCard::Content>> built);
    // Keeps what leaves the list until the end of the turn, then lets it go on a pool thread.
    void release(Row&& row);
    void releaseLeft();

    MainScreenController* m_controller;
    std::vector<Row> m_rows;
    int m_pinned = 0;
    bool m_hasDivider = false;
    // Reports waiting for the next turn.
    bool m_inserted = false;
    // The newest arrival the rows hold: entries above it at the front of the history are new.
    quint64 m_lastSeq = 0;
    std::unordered_set<const Message*> m_removed;
    // Holds the cut messages until they are applied, so no address is reused meanwhile.
    std::vector<MessagePtr> m_removedKept;
    std::vector<MessagePtr> m_pinMoves;
    // What left the list this turn (see release()).
    std::vector<std::shared_ptr<MessageCard>> m_leftCards;
    std::vector<std::shared_ptr<MessageCard::Content>> m_leftContents;
    std::vector<MessagePtr> m_leftMessages;
    // Builds the large cards' contents one at a time, so a flood of them holds one at a time.
    QThreadPool m_builder;
    // Frees what left the list; at normal priority, so what waits to be freed never piles up
    // behind a busy machine.
    QThreadPool m_releaser;
    bool m_resetDue = false;
    bool m_scheduled = false;
    QString m_source;
    QString m_filter;
    QString m_find;
};

} // namespace velmora
