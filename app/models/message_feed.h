#pragma once
// The console's messages as the list shows them: the history and its queue (MessageHistory), the
// source each message belongs to and the module filter. The active source is the caller's (it
// follows the collaborations); everything else about which message is shown is decided here.

#include "models/message.h"
#include "models/message_history.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora {

class MessageFeed {
public:
    MessageFeed(int historyLimit, int pendingLimit, qint64 byteBudget)
        : m_history(historyLimit, pendingLimit, byteBudget) {}

    MessageHistory& history() { return m_history; }
    const MessageHistory& history() const { return m_history; }

    // The user's own key: a message that names no key belongs to it.
    void setOwnKey(std::optional<QString> key) { m_ownKey = std::move(key); }
    // The message's key, else the own key, else the empty text.
    QString effectiveKey(const Message& message) const;

    // The module filter as typed; it is trimmed and lower-cased once here.
    void setModuleFilter(const QString& filter);
    const QString& moduleFilter() const { return m_filter; }

    // A message of the active source (every message when the key is none)...
    bool isActive(const HistoryEntry& entry, const std::optional<QString>& activeKey) const;
    // ... whose module passes the filter.
    bool isShown(const HistoryEntry& entry, const std::optional<QString>& activeKey) const;

    // Lists computed at each call, newest first.
    QList<MessagePtr> messages() const;
    QList<MessagePtr> pendingMessages() const;
    QList<MessagePtr> activeMessages(const std::optional<QString>& activeKey) const;
    QList<MessagePtr> filteredMessages(const std::optional<QString>& activeKey) const;
    QList<MessagePtr> filteredWithPin(const std::optional<QString>& activeKey, bool pinned) const;
    // Some history message belongs to another source than the active one.
    bool hasOtherSources(const std::optional<QString>& activeKey) const;

    // Calls visit for each shown entry, newest first.
    template <typename Visit>
    void forEachShown(const std::optional<QString>& activeKey, Visit&& visit) const {
        for (const HistoryEntry& h : m_history.entries()) {
            if (isShown(h, activeKey)) {
                visit(h);
            }
        }
    }

    // The active source's messages leave the history and the queue (all of them when the key is
    // none); the number removed from the history.
    int clearSource(const std::optional<QString>& activeKey);
    int clearAll() { return m_history.clear(); }

private:
    MessageHistory m_history;
    std::optional<QString> m_ownKey;
    QString m_filter;
    QString m_foldedFilter;
};

} // namespace velmora
