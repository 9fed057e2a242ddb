/*
 * Selects messages from the history by source and module filter, building a new list on each call.
 * isActive tests the source, isShown adds the filter, and the filtered lists reach both through
 * forEachShown. The lists share the message objects with the history, so no message is copied.
 */
#include "models/message_feed.h"

#include "utils/unicode_text.h"

namespace velmora {

namespace {

QList<MessagePtr> listOf(const MessageHistory::Entries& entries) {
    QList<MessagePtr> out;
    out.reserve(qsizetype(entries.size()));
    for (const auto& h : entries) {
        out.append(h.message);
    }
    return out;
}

} // namespace

QString MessageFeed::effectiveKey(const Message& message) const {
    if (message.key()) {
        return *message.key();
    }
    return m_ownKey.value_or(QString());
}

void MessageFeed::setModuleFilter(const QString& filter) {
    m_filter = filter;
    // isShown tests this folded form, so a filter of spaces alone becomes empty and hides nothing.
    m_foldedFilter = trimUnicodeView(filter).toString().toLower();
}

bool MessageFeed::isActive(const HistoryEntry& entry, const std::optional<QString>& activeKey) const {
    if (!activeKey) {
        return true;
    }
    // Compared without making the effective key.
    if (const auto& key = entry.message->key()) {
        return *key == *activeKey;
    }
    // This must agree with effectiveKey: without an own key, a message that names none counts as
    // having the empty key, so only an empty active key matches it.
    return m_ownKey ? *m_ownKey == *activeKey : activeKey->isEmpty();
}

bool MessageFeed::isShown(const HistoryEntry& entry, const std::optional<QString>& activeKey) const {
    return isActive(entry, activeKey) &&
           (m_foldedFilter.isEmpty() || entry.module().contains(m_foldedFilter));
}

QList<MessagePtr> MessageFeed::messages() const {
    return listOf(m_history.entries());
}

QList<MessagePtr> MessageFeed::pendingMessages() const {
    return listOf(m_history.pending());
}

QList<MessagePtr> MessageFeed::activeMessages(const std::optional<QString>& activeKey) const {
    QList<MessagePtr> out;
    for (const HistoryEntry& h : m_history.entries()) {
        if (isActive(h, activeKey)) {
            out.append(h.message);
        }
    }
    return out;
}

QList<MessagePtr> MessageFeed::filteredMessages(const std::optional<QString>& activeKey) const {
    QList<MessagePtr> out;
    forEachShown(activeKey, [&](const HistoryEntry& h) { out.append(h.message); });
    return out;
}

QList<MessagePtr> MessageFeed::filteredWithPin(const std::optional<QString>& activeKey, bool pinned) const {
    QList<MessagePtr> out;
    forEachShown(activeKey, [&](const HistoryEntry& h) {
        if (h.message->isPinned() == pinned) {
            out.append(h.message);
        }
    });
    return out;
}

bool MessageFeed::hasOtherSources(const std::optional<QString>& activeKey) const {
    for (const HistoryEntry& h : m_history.entries()) {
        // Without an active key isActive accepts every entry, so that case is tested first: any
        // history message then counts as another source, and only an empty history gives false.
        if (!activeKey || !isActive(h, activeKey)) {
            return true;
        }
    }
    return false;
}

int MessageFeed::clearSource(const std::optional<QString>& activeKey) {
    if (!activeKey) {
        return clearAll();
    }
    // The module filter plays no part here, so messages of the source that it hides are removed
    // too.
    return m_history.removeIf([&](const Message& m) { return effectiveKey(m) == *activeKey; });
}

} // namespace velmora
