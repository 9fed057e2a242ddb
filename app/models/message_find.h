#pragma once
// Find in the console's messages: the find text, its matches (a message once per occurrence of
// the needle, so three occurrences stand three times in a row), the current match and the panel
// that shows them. The matches are computed only when asked (a new text, or after clearing): new
// messages, another filter or a pin leave them as they are.

#include "models/message.h"
#include "models/message_feed.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora {

class MessageFind {
public:
    const QString& query() const { return m_query; }
    const QList<MessagePtr>& matches() const { return m_matches; }
    // -1 when there is no current match.
    int currentIndex() const { return m_currentIndex; }
    bool isPanelOpen() const { return m_panelOpen; }
    // The trimmed find text is not empty.
    bool hasNeedle() const;

    // Stores the text and searches the feed's shown messages, newest first.
    void setQuery(const QString& query, const MessageFeed& feed, const std::optional<QString>& activeKey);
    // The matches again for the stored text.
    void run(const MessageFeed& feed, const std::optional<QString>& activeKey);
    void clearMatches();

    // False when there are no matches (nothing changed); both wrap around.
    bool goToNext();
    bool goToPrevious();

    void openPanel() { m_panelOpen = true; }
    // Closing forgets the text and the matches.
    void closePanel();

private:
    QString m_query;
    QList<MessagePtr> m_matches;
    int m_currentIndex = -1;
    bool m_panelOpen = false;
};

} // namespace velmora
