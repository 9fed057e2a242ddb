#include "components/console/message_list_model.h"

#include "controllers/main_screen_controller.h"
#include "utils/unicode_text.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace velmora {

namespace {
QString sourceOf(const MainScreenController& c) {
    return c.activeSourceKey().value_or(QStringLiteral("\x01"));
}

// Below this many new messages the cards are made on the UI thread alone.
constexpr size_t kParallelCards = 64;

// Cards of a burst: reading each message's JSON into its tree is most of the cost of taking
// a burst in, and a card depends on nothing but its message. The UI thread takes cards from
// the same counter as the pool's threads, so it never waits for a thread that has not started;
// and once the counter runs out it makes again each card still unfinished elsewhere rather than
// wait for it: on a busy machine a pool thread may lie preempted in the middle of a card for
// longer than the whole burst takes. A card made twice is dropped by whoever comes second.
std::vector<std::shared_ptr<MessageCard>> makeCards(std::vector<MessagePtr> messages) {
    // A slot's states: claimed from the counter, begun, being stored, stored; or taken back by
    // the UI thread, which then stores the card itself.
    enum State : int { claimed, begun, storing, stored, taken };
    struct Work {
        std::vector<MessagePtr> messages;
        std::vector<std::shared_ptr<MessageCard>> cards;
        std::unique_ptr<std::atomic<int>[]> states;
        std::atomic<size_t> next{0};

        void run() {
            for (size_t i = next++; i < messages.size(); i = next++) {
                int state = claimed;
                if (!states[i].compare_exchange_strong(state, begun)) {
                    continue; // taken back before it began
                }
                auto card = std::make_shared<MessageCard>(messages[i]);
                state = begun;
                if (states[i].compare_exchange_strong(state, storing)) {
                    cards[i] = std::move(card);
                    states[i].store(stored, std::memory_order_release);
                }
            }
        }
        // On the UI thread once the counter has run out.
        void finish() {
            for (size_t i = 0; i < messages.size(); ++i) {
                int state = states[i].load(std::memory_order_acquire);
                while (state != stored) {
                    if ((state == claimed || state == begun) &&
                        states[i].compare_exchange_weak(state, taken, std::memory_order_acquire)) {
                        cards[i] = std::make_shared<MessageCard>(messages[i]);
                        break;
                    }
                    if (state == storing) {
                        // Only the store of a finished card is left: a moment.
                        std::this_thread::yield();
                        state = states[i].load(std::memory_order_acquire);
                    }
                }
            }
        }
    };
    auto work = std::make_shared<Work>();
    work->cards.resize(messages.size());
    work->states = std::make_unique<std::atomic<int>[]>(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        work->states[i].store(claimed, std::memory_order_relaxed);
    }
    work->messages = std::move(messages);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int helpers = std::min<int>(pool->maxThreadCount(), int(work->messages.size() / 16));
    for (int i = 0; i < helpers; ++i) {
        pool->start([work] { work->run(); });
    }
    work->run();
    work->finish();
    // Late threads touch only their slots' states from here on, never the cards.
    return std::move(work->cards);
}
} // namespace

MessageListModel::MessageListModel(MainScreenController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {
    m_controller->history().addListener(this);
    connect(m_controller, &MainScreenController::changed, this, [this] {
        if (sourceOf(*m_controller) != m_source || m_controller->searchQuery() != m_filter) {
            m_resetDue = true;
        }
        if (m_controller->findQuery() != m_find) {
            m_find = m_controller->findQuery();
            updateHighlights(0, int(m_rows.size()));
        }
        schedule();
    });
    rebuild();
}

MessageListModel::~MessageListModel() {
    m_controller->history().removeListener(this);
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size())) {
        return {};
    }
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        if (!row.message) {
            return QStringLiteral("Новые");
        }
        return QString((row.message->module() ? *row.message->module() : QStringLiteral("Unknown")) + u", " +
                       row.message->formattedTime() + u", " + row.message->displayContent());
    case DividerRole:
        return !row.message;
    default:
        return {};
    }
}

bool MessageListModel::isDivider(int row) const {
    return row >= 0 && row < int(m_rows.size()) && !m_rows[size_t(row)].message;
}

MessageCard* MessageListModel::card(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].card.get() : nullptr;
}

std::shared_ptr<MessageCard> MessageListModel::sharedCard(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].card : nullptr;
}

void MessageListModel::rowResized(int row) {
    emit dataChanged(index(row), index(row));
    emit layoutChanged();
}

int MessageListModel::rowOf(const Message* message) const {
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (m_rows[size_t(i)].message.get() == message) {
            return i;
        }
    }
    return -1;
}

MessageListModel::Row MessageListModel::rowFor(const HistoryEntry& entry) const {
    return rowFor(entry, std::make_shared<MessageCard>(entry.message));
}

std::vector<MessageListModel::Row>
MessageListModel::rowsFor(const std::vector<const HistoryEntry*>& entries) const {
    std::vector<Row> rows;
    rows.reserve(entries.size());
    if (entries.size() < kParallelCards) {
        for (const HistoryEntry* h : entries) {
            rows.push_back(rowFor(*h));
        }
        return rows;
    }
    std::vector<MessagePtr> messages;
    messages.reserve(entries.size());
    for (const HistoryEntry* h : entries) {
        messages.push_back(h->message);
    }
    std::vector<std::shared_ptr<MessageCard>> cards = makeCards(std::move(messages));
    for (size_t i = 0; i < entries.size(); ++i) {
        rows.push_back(rowFor(*entries[i], std::move(cards[i])));
    }
    return rows;
}

MessageListModel::Row MessageListModel::rowFor(const HistoryEntry& entry,
                                               std::shared_ptr<MessageCard> card) const {
    // The folded text is made only for a find text: most rows arrive while nobody searches.
    if (const TextMatcher matcher(m_find); !matcher.isEmpty() && matcher.contains(entry.content())) {
        card->setHighlightQuery(m_find);
    }
    return Row{entry.message, entry.seq, std::move(card)};
}

void MessageListModel::updateHighlights(int first, int last) {
    const TextMatcher matcher(m_find);
    for (int i = first; i < last; ++i) {
        Row& row = m_rows[size_t(i)];
        if (!row.card) {
            continue;
        }
        const bool has = matcher.contains(FoldedText(row.message->displayContent()));
        row.card->setHighlightQuery(has ? std::optional<QString>(m_find) : std::nullopt);
    }
    if (last > first) {
        // Heights change when a match opens a folded container.
        emit layoutChanged();
    }
}

void MessageListModel::historyInserted(size_t) {
    m_inserted = true;
    schedule();
}

void MessageListModel::historyRemoved(const std::vector<MessagePtr>& removed) {
    for (const MessagePtr& m : removed) {
        m_removed.insert(m.get());
        m_removedKept.push_back(m);
    }
    schedule();
}

void MessageListModel::historyPinMoved(const MessagePtr& message) {
    m_pinMoves.push_back(message);
    schedule();
}

void MessageListModel::historyReset() {
    m_resetDue = true;
    schedule();
}

void MessageListModel::schedule() {
    if (m_scheduled) {
        return;
    }
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { applyPending(); }, Qt::QueuedConnection);
}

void MessageListModel::rebuild() {
    beginResetModel();
    m_rows.clear();
    m_source = sourceOf(*m_controller);
    m_filter = m_controller->searchQuery();
    m_find = m_controller->findQuery();
    std::vector<const HistoryEntry*> shown;
    m_lastSeq = 0;
    for (const HistoryEntry& h : m_controller->history().entries()) {
        m_lastSeq = std::max(m_lastSeq, h.seq);
        if (m_controller->isShown(h)) {
            shown.push_back(&h);
        }
    }
    // A new source or filter shows up to the whole history at once: its cards are made as a
    // burst's are.
    std::vector<Row> others;
    for (Row& row : rowsFor(shown)) {
        (row.message->isPinned() ? m_rows : others).push_back(std::move(row));
    }
    m_pinned = int(m_rows.size());
    m_hasDivider = m_pinned > 0 && !others.empty();
    if (m_hasDivider) {
        m_rows.push_back(Row{});
    }
    std::move(others.begin(), others.end(), std::back_inserter(m_rows));
    endResetModel();
}

void MessageListModel::insertAt(int at, std::vector<Row> rows) {
    if (rows.empty()) {
        return;
    }
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    m_rows.insert(m_rows.begin() + at, std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
    endInsertRows();
}

void MessageListModel::removeRow(int row) {
    removeRows(row, row);
}

void MessageListModel::removeRows(int from, int to) {
    beginRemoveRows({}, from, to);
    m_rows.erase(m_rows.begin() + from, m_rows.begin() + to + 1);
    endRemoveRows();
}

void MessageListModel::updateDivider() {
    const int others = int(m_rows.size()) - unpinnedStart();
    const bool want = m_pinned > 0 && others > 0;
    if (want && !m_hasDivider) {
        m_hasDivider = true;
        insertAt(m_pinned, {Row{}});
    } else if (!want && m_hasDivider) {
        m_hasDivider = false;
        removeRow(m_pinned);
    }
}

void MessageListModel::applyPending() {
    m_scheduled = false;
    if (!m_resetDue && !m_inserted && m_removed.empty() && m_pinMoves.empty()) {
        return;
    }
    emit aboutToApply();
    const MessageHistory& history = m_controller->history();
    if (m_resetDue) {
        m_resetDue = false;
        m_inserted = false;
        m_removed.clear();
        m_removedKept.clear();
        m_pinMoves.clear();
        rebuild();
        emit applied();
        return;
    }
    // The cut: the oldest rows, found from the bottom of each group; neighbouring rows of one
    // group leave together.
    if (!m_removed.empty()) {
        int end = -1; // the last row of the run being collected, or -1
        for (int i = int(m_rows.size()) - 1; i >= -1; --i) {
            const bool cut = i >= 0 && !m_removed.empty() && m_rows[size_t(i)].message &&
                             m_removed.erase(m_rows[size_t(i)].message.get()) > 0;
            // A run stops at a kept row and where the pinned group meets the others.
            const bool sameRun = cut && end >= 0 && (i < m_pinned) == (end < m_pinned);
            if (end >= 0 && !sameRun) {
                const int from = i + 1;
                if (end < m_pinned) {
                    m_pinned -= end - from + 1;
                }
                removeRows(from, end);
                end = -1;
            }
            if (cut && end < 0) {
                end = i;
            }
            if (end < 0 && m_removed.empty()) {
                break;
            }
        }
        m_removed.clear();
        m_removedKept.clear();
    }
    // Pins moved: out of one group, into the other by the order of arrival.
    for (const MessagePtr& m : std::exchange(m_pinMoves, {})) {
        const int at = rowOf(m.get());
        if (at < 0 || (at < m_pinned) == m->isPinned()) {
            continue;
        }
        Row row = std::move(m_rows[size_t(at)]);
        if (at < m_pinned) {
            --m_pinned;
        }
        removeRow(at);
        updateDivider();
        // A fresh card: its folds and its tick start again.
        row.card = std::make_shared<MessageCard>(row.message);
        const TextMatcher matcher(m_find);
        if (matcher.contains(FoldedText(row.message->displayContent()))) {
            row.card->setHighlightQuery(m_find);
        }
        const int begin = m->isPinned() ? 0 : unpinnedStart();
        const int end = m->isPinned() ? m_pinned : int(m_rows.size());
        int pos = begin;
        while (pos < end && m_rows[size_t(pos)].seq > row.seq) {
            ++pos;
        }
        if (m->isPinned()) {
            ++m_pinned;
        }
        insertAt(pos, {std::move(row)});
        updateDivider();
    }
    // New messages at the top of their groups.
    m_inserted = false;
    std::vector<const HistoryEntry*> arrived;
    const quint64 last = m_lastSeq;
    for (const HistoryEntry& h : history.entries()) {
        if (h.seq <= last) {
            break;
        }
        m_lastSeq = std::max(m_lastSeq, h.seq);
        if (m_controller->isShown(h)) {
            arrived.push_back(&h);
        }
    }
    std::vector<Row> pinned;
    std::vector<Row> others;
    for (Row& row : rowsFor(arrived)) {
        (row.message->isPinned() ? pinned : others).push_back(std::move(row));
    }
    if (!pinned.empty()) {
        const int n = int(pinned.size());
        insertAt(0, std::move(pinned));
        m_pinned += n;
    }
    if (!others.empty()) {
        updateDivider();
        const bool dividerDue = m_pinned > 0 && !m_hasDivider;
        if (dividerDue) {
            m_hasDivider = true;
            others.insert(others.begin(), Row{});
            insertAt(m_pinned, std::move(others));
        } else {
            insertAt(unpinnedStart(), std::move(others));
        }
    }
    updateDivider();
    emit applied();
}

} // namespace velmora
