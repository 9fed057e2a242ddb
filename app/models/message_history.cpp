#include "models/message_history.h"

#include <algorithm>

namespace velmora {

namespace {
const QString kUnknownModule = QStringLiteral("unknown");
}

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
    ++m_revision;
    tell([](HistoryListener& l) { l.historyInserted(1); });
    trim();
}

void MessageHistory::addPending(const MessagePtr& message) {
    m_pending.push_front(HistoryEntry{message, 0, {}, {}});
    while (m_pending.size() > size_t(m_pendingLimit)) {
        m_pending.pop_back();
    }
}

bool MessageHistory::commitPending() {
    if (m_pending.empty()) {
        return false;
    }
    const size_t count = m_pending.size();
    for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
        it->seq = ++m_nextSeq;
    }
    m_history.insert(m_history.begin(), std::make_move_iterator(m_pending.begin()),
                     std::make_move_iterator(m_pending.end()));
    m_pending.clear();
    ++m_revision;
    tell([count](HistoryListener& l) { l.historyInserted(count); });
    trim();
    return true;
}

// Pinned messages outlive the cut: the oldest unpinned ones go first. Only when pins alone fill
// the history does the plain cut of the oldest apply, so new messages still come in.
void MessageHistory::trim() {
    if (m_history.size() <= size_t(m_historyLimit)) {
        return;
    }
    if (!m_cutThisFilling) {
        m_cutThisFilling = true;
        m_truncated = true;
    }
    size_t excess = m_history.size() - size_t(m_historyLimit);
    std::vector<MessagePtr> removed;
    removed.reserve(excess);
    // The usual case, an unpinned oldest message, needs no count of the pins.
    while (excess > 0 && !m_history.back().message->isPinned()) {
        removed.push_back(std::move(m_history.back().message));
        m_history.pop_back();
        --excess;
    }
    if (excess > 0) {
        const auto pinned = std::count_if(m_history.begin(), m_history.end(),
                                          [](const HistoryEntry& h) { return h.message->isPinned(); });
        if (pinned < m_historyLimit) {
            for (auto it = m_history.end(); excess > 0;) {
                --it;
                if (!it->message->isPinned()) {
                    removed.push_back(it->message);
                    it = m_history.erase(it);
                    --excess;
                }
            }
        }
        for (; excess > 0; --excess) {
            removed.push_back(std::move(m_history.back().message));
            m_history.pop_back();
        }
    }
    tell([&removed](HistoryListener& l) { l.historyRemoved(removed); });
}

void MessageHistory::noteSize() {
    if (m_history.size() < size_t(m_historyLimit)) {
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
    const auto matches = [&](const HistoryEntry& h) { return match(*h.message); };
    const size_t before = m_history.size();
    std::erase_if(m_history, matches);
    std::erase_if(m_pending, matches);
    noteSize();
    tell([](HistoryListener& l) { l.historyReset(); });
    return int(before - m_history.size());
}

int MessageHistory::clear() {
    const int removed = int(m_history.size());
    m_history.clear();
    m_pending.clear();
    noteSize();
    tell([](HistoryListener& l) { l.historyReset(); });
    return removed;
}

bool MessageHistory::acknowledgeTruncation() {
    return std::exchange(m_truncated, false);
}

} // namespace velmora
