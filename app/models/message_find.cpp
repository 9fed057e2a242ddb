/*
 * Searches the feed's shown messages for the stored text and moves a cyclic cursor through the
 * hits. A search drops the old matches first, so the index is -1 exactly while the list is empty
 * and otherwise points into it.
 */
#include "models/message_find.h"

#include "utils/text_matcher.h"
#include "utils/unicode_text.h"

namespace velmora {

bool MessageFind::hasNeedle() const {
    return !trimUnicodeView(m_query).isEmpty();
}

void MessageFind::setQuery(const QString& query, const MessageFeed& feed,
                           const std::optional<QString>& activeKey) {
    m_query = query;
    run(feed, activeKey);
}

void MessageFind::run(const MessageFeed& feed, const std::optional<QString>& activeKey) {
    clearMatches();
    const TextMatcher matcher(m_query);
    if (matcher.isEmpty()) {
        return;
    }
    feed.forEachShown(activeKey, [&](const HistoryEntry& h) {
        // The entry keeps its folded text after the first use, so searching it again skips that
        // work.
        for (int n = matcher.count(h.content()); n > 0; --n) {
            m_matches.append(h.message);
        }
    });
    if (!m_matches.isEmpty()) {
        m_currentIndex = 0;
    }
}

void MessageFind::clearMatches() {
    m_matches.clear();
    m_currentIndex = -1;
}

bool MessageFind::goToNext() {
    const int count = int(m_matches.size());
    if (count == 0) {
        return false;
    }
    m_currentIndex = (m_currentIndex + 1) % count;
    return true;
}

bool MessageFind::goToPrevious() {
    const int count = int(m_matches.size());
    if (count == 0) {
        return false;
    }
    // In C++ the remainder of a negative number is not positive, hence the added count: from index
    // 0 of 3, -1 % 3 is -1, and (-1 + 3) % 3 gives 2, the last match.
    m_currentIndex = ((m_currentIndex - 1) % count + count) % count;
    return true;
}

void MessageFind::closePanel() {
    m_panelOpen = false;
    m_query.clear();
    clearMatches();
}

} // namespace velmora
