/*
 * Keeps two newest-first lists, each with a running byte total that has to change together with
 * its list. Arrivals go straight into the history or wait in the queue until commitPending moves
 * them over; both ways number the entries, tell the listeners and then trim. Listeners are called
 * synchronously, after the list and its total agree again.
 */
#include "models/message_history.h"

#include <algorithm>

namespace velmora {

namespace {
const QString kUnknownModule = QStringLiteral("unknown");
}

// Filled on the first call although the method is const, so a first read is also a write to the
// entry. A message without a module is found under the fixed name.
const QString& HistoryEntry::module() const {
    if (!foldedModule) {
        foldedModule = message->module() ? message->module()->toLower() : kUnknownModule;
    }
    return *foldedModule;
}

const FoldedText& HistoryEntry::content() const {
    if (!foldedContent) {
        foldedContent.emplace(message->displayContent());
    }
    return *foldedContent;
}

void MessageHistory::addListener(HistoryListener* listener) {
    m_listeners.push_back(listener);
}

void MessageHistory::removeListener(HistoryListener* listener) {
    std::erase(m_listeners, listener);
}

template <typename Call> void MessageHistory::tell(Call&& call) {
    // A copy: a listener may leave while it is told.
    const auto listeners = m_listeners;
    for (HistoryListener* l : listeners) {
        call(*l);
    }
}

void MessageHistory::addNewest(const MessagePtr& message) {
    m_history.push_front(HistoryEntry{message, ++m_nextSeq, {}, {}});
    m_historyBytes += message->textBytes();
    ++m_revision;
    // The insertion is told before trim runs, so listeners already know a message when they hear
    // that it was cut.
    tell([](HistoryListener& l) { l.historyInserted(1); });
    trim();
}

void MessageHistory::addPending(const MessagePtr& message) {
    // The number stays 0 while the entry waits; commitPending gives the real one, since order
    // counts from entering the history.
    m_pending.push_front(HistoryEntry{message, 0, {}, {}});
    m_pendingBytes += message->textBytes();
    // Size above 1 is checked first, so the message just added survives even when it alone exceeds
    // the budget.
    while (m_pending.size() > 1 &&
           (m_pending.size() > size_t(m_pendingLimit) || m_pendingBytes > m_byteBudget)) {
        m_pendingBytes -= m_pending.back().message->textBytes();
        m_pending.pop_back();
    }
}

bool MessageHistory::commitPending() {
    if (m_pending.empty()) {
        return false;
    }
    const size_t count = m_pending.size();
    // Walks from the oldest waiting entry to the newest so that newer ones get larger numbers:
    // with m_nextSeq at 7 and three waiting, the back gets 8 and the front 10.
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
        it->seq = ++m_nextSeq;
    }
    m_history.insert(m_history.begin(), std::make_move_iterator(m_pending.begin()),
                     std::make_move_iterator(m_pending.end()));
    // The queue's total moves over whole and becomes 0 in the same step, so neither list has to be
    // summed again.
    m_historyBytes += std::exchange(m_pendingBytes, 0);
    m_pending.clear();
    ++m_revision;
    tell([count](HistoryListener& l) { l.historyInserted(count); });
    trim();
    return true;
}

// Pinned messages outlive the cut: the oldest unpinned ones go first. Only when pins alone fill
// the history (by number or by bytes) does the plain cut of the oldest apply, so new messages
// still come in. The newest message is never cut: alone it may be larger than the budget.
void MessageHistory::trim() {
    if (!historyOver()) {
        return;
    }
    std::vector<MessagePtr> removed;
    const auto removeAt = [&](Entries::iterator it) {
        // The bytes must be read before the message is moved out, as the entry holds no message
        // afterwards.
        m_historyBytes -= it->message->textBytes();
        removed.push_back(std::move(it->message));
        return m_history.erase(it);
    };
    // The usual case, an unpinned oldest message, needs no count of the pins.
    while (historyOver() && m_history.size() > 1 && !m_history.back().message->isPinned()) {
        removeAt(std::prev(m_history.end()));
    }
    if (historyOver() && m_history.size() > 1) {
        qint64 pinnedCount = 0;
        qint64 pinnedBytes = 0;
        for (const HistoryEntry& h : m_history) {
            if (h.message->isPinned()) {
                ++pinnedCount;
                pinnedBytes += h.message->textBytes();
            }
        }
        if (pinnedCount < m_historyLimit && pinnedBytes < m_byteBudget) {
            // Goes from the oldest entry toward the newest and stops before the front. With a
            // limit of 3 and A, B, C, D from the newest, C and D pinned, it steps over D and C,
            // removes B and ends at A.
            for (auto it = std::prev(m_history.end()); historyOver() && it != m_history.begin();) {
                // Erasing returns the next older entry, so one step back from it is the next newer
                // one still to be looked at.
                it = it->message->isPinned() ? std::prev(it) : std::prev(removeAt(it));
            }
        }
        while (historyOver() && m_history.size() > 1) {
            removeAt(std::prev(m_history.end()));
        }
    }
    // A single message over the budget is kept and cuts nothing.
    if (removed.empty()) {
        return;
    }
    if (!m_cutThisFilling) {
        m_cutThisFilling = true;
        m_truncated = true;
    }
    tell([&removed](HistoryListener& l) { l.historyRemoved(removed); });
}

void MessageHistory::noteSize() {
    // Both comparisons are strict: a history standing exactly at a limit still counts as the same
    // filling, because the next arrival would cut again.
    if (m_history.size() < size_t(m_historyLimit) && m_historyBytes < m_byteBudget - m_shownBytes) {
        m_cutThisFilling = false;
    }
}

void MessageHistory::togglePin(const MessagePtr& message, qint64 nowMs) {
    message->setPinned(!message->isPinned());
    if (message->isPinned()) {
        message->setPinnedAt(nowMs);
    }
    tell([&message](HistoryListener& l) { l.historyPinMoved(message); });
}

int MessageHistory::removeIf(const std::function<bool(const Message&)>& match) {
    // Binds the predicate to the byte total of the list it runs over; erase_if asks it once per
    // entry, so a removed message is subtracted once.
    const auto removing = [&match](qint64& bytes) {
        return [&match, &bytes](const HistoryEntry& h) {
            if (!match(*h.message)) {
                return false;
            }
            bytes -= h.message->textBytes();
            return true;
        };
    };
    const size_t before = m_history.size();
    std::erase_if(m_history, removing(m_historyBytes));
    std::erase_if(m_pending, removing(m_pendingBytes));
    noteSize();
    // Sent even when nothing matched, and the returned count leaves out messages removed from the
    // queue.
    tell([](HistoryListener& l) { l.historyReset(); });
    return int(before - m_history.size());
}

int MessageHistory::clear() {
    const int removed = int(m_history.size());
    m_history.clear();
    m_pending.clear();
    m_historyBytes = 0;
    m_pendingBytes = 0;
    noteSize();
    tell([](HistoryListener& l) { l.historyReset(); });
    return removed;
}

bool MessageHistory::acknowledgeTruncation() {
    return std::exchange(m_truncated, false);
}

} // namespace velmora
