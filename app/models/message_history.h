#pragma once
// The console's messages of every source, newest first: the history the list shows, the queue
// held back while the list is scrolled away from the newest, the cut at the limits and the pins.
// Each of the two lists is bounded by a number of messages and by the bytes of their texts
// (Message::textBytes), so a few huge messages cost no more than many small ones; the newest
// message of each always stays, however large.
// It tells its listeners what changed (new messages at the top, messages cut, a pin moved, or
// everything), so a list over it never compares one state with another.

#include "models/message.h"
#include "utils/text_matcher.h"

#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace velmora {

// A message of the history or of the queue, with its lower-case texts, made once when first
// searched: the content of a message never changes.
struct HistoryEntry {
    MessagePtr message;
    // The order of arrival in the history; a newer entry has a larger one.
    quint64 seq = 0;
    mutable std::optional<QString> foldedModule;
    mutable std::optional<FoldedText> foldedContent;

    const QString& module() const;
    const FoldedText& content() const;
};

class HistoryListener {
public:
    virtual ~HistoryListener() = default;
    // The count newest entries at the front of the history are new.
    virtual void historyInserted(size_t count) = 0;
    // These messages left the history at the cut.
    virtual void historyRemoved(const std::vector<MessagePtr>& removed) = 0;
    // The message's pin changed, so it belongs to the other group now.
    virtual void historyPinMoved(const MessagePtr& message) = 0;
    // Anything else (clearing): read the whole history again.
    virtual void historyReset() = 0;
};

class MessageHistory {
public:
    using Entries = std::deque<HistoryEntry>;

    // Bounded by the number of messages alone.
    static constexpr qint64 kNoByteBudget = std::numeric_limits<qint64>::max();

    MessageHistory(int historyLimit, int pendingLimit, qint64 byteBudget = kNoByteBudget)
        : m_historyLimit(historyLimit), m_pendingLimit(pendingLimit), m_byteBudget(byteBudget) {}

    void addListener(HistoryListener* listener);
    void removeListener(HistoryListener* listener);

    const Entries& entries() const { return m_history; }
    const Entries& pending() const { return m_pending; }
    size_t size() const { return m_history.size(); }
    // The bytes of the texts each list holds.
    qint64 historyBytes() const { return m_historyBytes; }
    qint64 pendingBytes() const { return m_pendingBytes; }
    qint64 byteBudget() const { return m_byteBudget; }
    // What the views keep for the history's messages beyond their texts (the cards on screen):
    // it counts in the budget from the next arrival on.
    void setShownBytes(qint64 bytes) { m_shownBytes = bytes; }
    qint64 shownBytes() const { return m_shownBytes; }

    // A new message straight into the history.
    void addNewest(const MessagePtr& message);
    // A new message into the queue; the oldest waiting ones go when it is full.
    void addPending(const MessagePtr& message);
    // The queue at the top of the history; false when it was empty.
    bool commitPending();
    void togglePin(const MessagePtr& message, qint64 nowMs);
    // Removes the messages of the history and the queue that match; the number removed from the
    // history.
    int removeIf(const std::function<bool(const Message&)>& match);
    int clear();

    // Raised each time messages enter the history.
    quint64 revision() const { return m_revision; }
    // Set by the first cut of a filling: once more only after the history was cleared or fell
    // below its limits, so a full history under a live stream reports its cut once.
    bool truncated() const { return m_truncated; }
    bool acknowledgeTruncation();

private:
    bool historyOver() const {
        return m_history.size() > size_t(m_historyLimit) || m_historyBytes > m_byteBudget - m_shownBytes;
    }
    void trim();
    void noteSize();
    template <typename Call> void tell(Call&& call);

    int m_historyLimit;
    int m_pendingLimit;
    qint64 m_byteBudget;
    Entries m_history;
    Entries m_pending;
    qint64 m_historyBytes = 0;
    qint64 m_pendingBytes = 0;
    qint64 m_shownBytes = 0;
    quint64 m_nextSeq = 0;
    quint64 m_revision = 0;
    bool m_truncated = false;
    bool m_cutThisFilling = false;
    std::vector<HistoryListener*> m_listeners;
};

} // namespace velmora
