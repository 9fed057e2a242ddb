#include "components/console/message_list_model.h"

#include "controllers/main_screen_controller.h"
#include "platform/async/async.h"
#include "platform/async/background.h"
#include "utils/unicode_text.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <memory>
#include <utility>

namespace velmora {

namespace {
QString sourceOf(const MainScreenController& c) {
    return c.activeSourceKey().value_or(QStringLiteral("\x01"));
}

} // namespace

MessageListModel::MessageListModel(MainScreenController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {
    m_builder.setMaxThreadCount(1);
    // On a machine of one core a build would take turns with the window's thread, which would
    // then stall for as long as the build: it runs only when the window's thread has no work.
    m_builder.setThreadPriority(QThread::IdlePriority);
    m_releaser.setMaxThreadCount(1);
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
    // The builds not yet begun are not waited for.
    for (const Row& row : m_rows) {
        if (row.card && row.card->isBuildingAside()) {
            *row.card->buildingAside() = false;
        }
    }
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

MessagePtr MessageListModel::message(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].message : nullptr;
}

MessageCard* MessageListModel::madeCard(int row) const {
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].card.get() : nullptr;
}

MessageCard* MessageListModel::card(int row) {
    return sharedCard(row).get();
}

std::shared_ptr<MessageCard> MessageListModel::sharedCard(int row) {
    if (row < 0 || row >= int(m_rows.size()) || !m_rows[size_t(row)].message) {
        return nullptr;
    }
    Row& r = m_rows[size_t(row)];
    if (!r.card) {
        r.card = makeCard(r.message);
    }
    if (!r.card->hasContent()) {
        // Only a card laid out at a height it did not know may move the rows.
        const bool moves = r.laidWidth >= 0 && !r.card->knowsHeight(r.laidWidth);
        if (moves) {
            emit cardAboutToBeMade(row);
        }
        Row& built = m_rows[size_t(row)];
        built.card->buildContent();
        if (moves) {
            emit cardMade(row, built.card->height(built.laidWidth) != built.laidHeight);
        }
    }
    return m_rows[size_t(row)].card;
}

MessageCard* MessageListModel::shownCard(int row) {
    if (row < 0 || row >= int(m_rows.size()) || !m_rows[size_t(row)].message) {
        return nullptr;
    }
    Row& r = m_rows[size_t(row)];
    if (!r.card) {
        r.card = makeCard(r.message);
    }
    if (!r.card->hasContent() && r.card->buildsAside()) {
        buildAside(r.card, r.laidWidth);
        return r.card.get();
    }
    return card(row);
}

void MessageListModel::buildAside(const std::shared_ptr<MessageCard>& card, int rowWidth) {
    if (card->hasContent()) {
        return;
    }
    if (card->isBuildingAside()) {
        *card->buildingAside() = true; // on screen again before its build began
        return;
    }
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    card->setBuildingAside(wanted);
    // A build waiting its turn holds no message: a message that leaves meanwhile is freed as
    // always, not when the builder comes to it.
    MessageCard::Recipe recipe = card->recipe(rowWidth);
    std::weak_ptr<Message> message = std::exchange(recipe.message, nullptr);
    QFuture<std::shared_ptr<MessageCard::Content>> built =
        async::runOn<std::shared_ptr<MessageCard::Content>>(
            m_builder,
            [recipe = std::move(recipe), message = std::move(message),
             wanted]() mutable -> std::shared_ptr<MessageCard::Content> {
                recipe.message = message.lock();
                return *wanted && recipe.message ? MessageCard::makeContent(recipe) : nullptr;
            });
    async::detach(finishAside(card, std::move(built)));
}

QCoro::Task<> MessageListModel::finishAside(std::weak_ptr<MessageCard> weak,
                                            QFuture<std::shared_ptr<MessageCard::Content>> built) {
    QPointer<MessageListModel> self(this);
    std::shared_ptr<MessageCard::Content> content = co_await built;
    // The future holds the content too: let go of it here, or the last one to let go of the
    // content may be this thread.
    built = {};
    const std::shared_ptr<MessageCard> card = weak.lock();
    if (!self) {
        co_return;
    }
    if (card) {
        card->setBuildingAside(nullptr);
    }
    const int row = card ? rowOf(card->message().get()) : -1;
    if (row >= 0 && !content) {
        // It left the screen before its build began: built again should it show once more.
        emit dataChanged(index(row), index(row));
        co_return;
    }
    if (row < 0 || m_rows[size_t(row)].card != card || card->hasContent()) {
        // The card left, or built its own meanwhile: this one goes where the others go.
        m_leftContents.push_back(std::move(content));
        releaseLeft();
        co_return;
    }
    const bool laidOut = m_rows[size_t(row)].laidWidth >= 0;
    if (laidOut) {
        emit cardAboutToBeMade(row);
    }
    card->setContent(std::move(content));
    if (laidOut) {
        const Row& r = m_rows[size_t(row)];
        emit cardMade(row, card->height(r.laidWidth) != r.laidHeight);
    }
    emit dataChanged(index(row), index(row));
}

int MessageListModel::rowHeight(int row, int width) {
    Row& r = m_rows[size_t(row)];
    if (r.card && r.card->knowsHeight(width)) {
        r.laidHeight = r.card->height(width);
    } else {
        if (r.estimateWidth != width) {
            r.estimate = MessageCard::estimatedHeight(*r.message, width);
            r.estimateWidth = width;
        }
        r.laidHeight = r.estimate;
    }
    r.laidWidth = width;
    return r.laidHeight;
}

bool MessageListModel::makeCards(int first, int last, int width) {
    bool changed = false;
    for (int i = std::max(0, first); i <= last && i < int(m_rows.size()); ++i) {
        Row& r = m_rows[size_t(i)];
        if (!r.message || (r.card && r.card->hasContent())) {
            continue;
        }
        if (!r.card) {
            r.card = makeCard(r.message);
        }
        if (r.card->buildsAside()) {
            buildAside(r.card, width);
            continue;
        }
        const bool known = r.card->knowsHeight(width);
        r.card->buildContent();
        changed = changed || (!known && (r.laidWidth != width || r.card->height(width) != r.laidHeight));
    }
    return changed;
}

void MessageListModel::keepContents(int first, int last) {
    qint64 kept = 0;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        MessageCard* card = m_rows[size_t(i)].card.get();
        if (card && card->isBuildingAside() && (i < first || i > last)) {
            *card->buildingAside() = false;
        }
        if (!card || !card->hasContent()) {
            continue;
        }
        if (i < first || i > last) {
            m_leftContents.push_back(card->takeContent());
        } else {
            kept += card->contentBytes();
        }
    }
    m_controller->history().setShownBytes(kept);
    releaseLeft();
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

std::shared_ptr<MessageCard> MessageListModel::makeCard(const MessagePtr& message) const {
    auto card = std::make_shared<MessageCard>(message);
    // The folded text is made only for a find text: most rows are made while nobody searches.
    if (const TextMatcher matcher(m_find);
        !matcher.isEmpty() && matcher.contains(FoldedText(message->displayContent()))) {
        card->setHighlightQuery(m_find);
    }
    return card;
}

void MessageListModel::release(Row&& row) {
    if (row.card) {
        m_leftCards.push_back(std::move(row.card));
    }
    if (row.message) {
        m_leftMessages.push_back(std::move(row.message));
    }
}

// A card's tree and a message's JSON are many small blocks: freeing them is work the UI thread
// need not do. Neither holds anything of the GUI (a card is made without it too), and whatever
// else still holds one of them keeps it, so the last one to let go frees it wherever it is.
void MessageListModel::releaseLeft() {
    if (m_leftCards.empty() && m_leftMessages.empty() && m_leftContents.empty()) {
        return;
    }
    // Nobody awaits the freeing: its future is let go.
    async::runOn<void>(m_releaser,
                       [cards = std::exchange(m_leftCards, {}), contents = std::exchange(m_leftContents, {}),
                        messages = std::exchange(m_leftMessages, {})]() mutable {
                           contents.clear();
                           cards.clear();
                           messages.clear();
                       });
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
    for (Row& row : m_rows) {
        release(std::move(row));
    }
    m_rows.clear();
    m_source = sourceOf(*m_controller);
    m_filter = m_controller->searchQuery();
    m_find = m_controller->findQuery();
    m_lastSeq = 0;
    // A new source or filter shows up to the whole history at once: its cards are made as its
    // rows are painted.
    std::vector<Row> others;
    for (const HistoryEntry& h : m_controller->history().entries()) {
        m_lastSeq = std::max(m_lastSeq, h.seq);
        if (m_controller->isShown(h)) {
            (h.message->isPinned() ? m_rows : others).push_back(Row{h.message, h.seq});
        }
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
    removeRowRange(row, row);
}

void MessageListModel::removeRowRange(int from, int to) {
    beginRemoveRows({}, from, to);
    for (int i = from; i <= to; ++i) {
        release(std::move(m_rows[size_t(i)]));
    }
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
        std::move(m_removedKept.begin(), m_removedKept.end(), std::back_inserter(m_leftMessages));
        m_removedKept.clear();
        m_pinMoves.clear();
        rebuild();
        emit applied();
        releaseLeft();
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
                removeRowRange(from, end);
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
        std::move(m_removedKept.begin(), m_removedKept.end(), std::back_inserter(m_leftMessages));
        m_removedKept.clear();
    }
    // Pins moved: out of one group, into the other by the order of arrival.
    for (const MessagePtr& m : std::exchange(m_pinMoves, {})) {
        const int at = rowOf(m.get());
        if (at < 0 || (at < m_pinned) == m->isPinned()) {
            continue;
        }
        // A fresh card, made when the row is painted: its folds and its tick start again.
        Row row{m_rows[size_t(at)].message, m_rows[size_t(at)].seq};
        if (at < m_pinned) {
            --m_pinned;
        }
        removeRow(at);
        updateDivider();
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
    for (const HistoryEntry* h : arrived) {
        (h->message->isPinned() ? pinned : others).push_back(Row{h->message, h->seq});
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
    releaseLeft();
}

} // namespace velmora
