#pragma once
// All state of the log console: one history of the messages of every source, the queue held back
// while the list is scrolled away from the newest, the active source, the module filter, the find
// matches, the pins, the section, the stream's and the session's status and the collaborations.
//
// Every change ends in changed(); a burst of changes within one event-loop turn is delivered as
// one changed() at the end of that turn, so a view redraws at most once per turn.
//
// The controller is the facade the screen observes: the messages live in a MessageFeed, the
// find in a MessageFind and the collaborations in ConsoleCollaborations; it keeps the stream,
// the session and the flags the screen sets, and ties the three together.

#include "controllers/console_collaborations.h"
#include "models/auth_status_info.h"
#include "models/collaboration.h"
#include "models/main_section.h"
#include "models/message.h"
#include "models/message_feed.h"
#include "models/message_find.h"
#include "models/message_history.h"
#include "models/update_check_result.h"
#include "platform/async/async.h"
#include "platform/async/turn_coalescer.h"
#include "platform/time/clock.h"
#include "services/console/live_stream.h"
#include "services/update/update_service.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class ApiService;
class FileLogger;
class StorageService;

struct MainScreenInitData {
    bool autoCheckUpdates = false;
};

class MainScreenController : public QObject {
    Q_OBJECT
public:
    static constexpr int kHistoryLimit = 500;
    static constexpr int kPendingLimit = 500;
    // The bytes of message text the history may hold, and the queue as much (Message::textBytes).
    // A message may be 16 MB, and the list's card of a long text costs about six times the text:
    // so 40 messages of 5 MB keep the newest six and under 200 MB.
    static constexpr qint64 kHistoryBytes = 32LL * 1024 * 1024;
    // Within this many pixels of the top new messages go straight into the list.
    static constexpr double kAtTopThreshold = 16;
    static constexpr double kScrollToTopThreshold = 300;

    struct Dependencies {
        ApiService* api = nullptr;
        StorageService* storage = nullptr;
        // The live stream; called once, at construction.
        std::function<std::unique_ptr<LiveStream>()> createStream;
        // Pin times are read from it.
        const Clock* clock = &Clock::system();
        // Without it the automatic check finds nothing.
        UpdateService* updates = nullptr;
        // The section of the whole run, kept by the owner: a controller made after a new login
        // opens where the user was. Without it each controller reads the stored section.
        std::optional<MainSection>* rememberedSection = nullptr;
        // Where the failures the controller turns into a neutral result are written.
        FileLogger* logger = nullptr;
    };

    explicit MainScreenController(Dependencies deps, QObject* parent = nullptr);
    ~MainScreenController() override;

    // Where a failure that its caller turns into a text for the user is written.
    FileLogger* logger() const { return m_deps.logger; }

    // Life and connection.
    QCoro::Task<MainScreenInitData> initialize();
    QCoro::Task<> connectWebSocket(std::function<void()> onConnected);
    void disconnectWebSocket();
    void reconnectWebSocket();
    QCoro::Task<> refreshAuthStatus();
    QCoro::Task<bool> checkAuth();
    void setLoggingOut(bool value);
    void setCheckingAuth(bool value);
    void markCheckingUpdates(bool value);
    // The result when a newer version exists; none otherwise, on a failure, and at once while
    // a check is running.
    QCoro::Task<std::optional<UpdateCheckResult>> runAutoUpdateCheck();
    // Disconnects the stream, empties the history and the matches; no changed() follows.
    void dispose();

    // Messages and scrolling.
    void handleNewMessage(const MessagePtr& message);
    void commitPendingMessages();
    QList<MessagePtr> pendingMessages() const;
    void acknowledgeHistoryTruncation();
    void updateScrollOffset(bool attached, double offset);
    void togglePin(const MessagePtr& message);
    // The number of messages removed from the history.
    int clearMessages();
    int clearAllMessages();

    // Sources and derived lists, computed at each call; newest first.
    std::optional<Collaboration> activeCollaboration() const;
    std::optional<QString> activeSourceKey() const;
    bool isOwnSourceActive() const;
    QString activeSourceName() const;
    bool hasOtherLogSources() const;
    QList<MessagePtr> activeMessages() const;
    QList<MessagePtr> filteredMessages() const;
    QList<MessagePtr> pinnedMessages() const;
    QList<MessagePtr> unpinnedMessages() const;

    // Selection, filter and find.
    void selectSource(std::optional<qint64> collaborationId);
    void selectSection(MainSection section);
    void setSearchQuery(const QString& query);
    void setFindQuery(const QString& query);
    void openSearchPanel();
    void closeSearchPanel();
    void goToNextMatch();
    void goToPreviousMatch();

    // Collaborations; a failure of the service call reaches the caller.
    QCoro::Task<> refreshCollaborations(bool silent = false);
    QCoro::Task<Json> joinByInvite(QString input);
    QCoro::Task<Collaboration> createCollaboration(QString name);
    QCoro::Task<> leaveCollaboration(qint64 collaborationId);
    QCoro::Task<> deleteCollaboration(qint64 collaborationId);
    QCoro::Task<> removeCollaborationMember(qint64 collaborationId, qint64 memberId);

    // State.
    QList<MessagePtr> messages() const;
    int messageCount() const { return int(m_feed.history().size()); }
    // The history itself, for a list that follows its changes.
    MessageHistory& history() { return m_feed.history(); }
    const MessageHistory& history() const { return m_feed.history(); }
    // Whether the message belongs to the active source and passes the module filter.
    bool isShown(const HistoryEntry& entry) const;
    bool isConnected() const { return m_isConnected; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& consumerKey() const { return m_consumerKey; }
    const std::optional<QString>& username() const { return m_username; }
    const ConnectionStatus& connectionStatus() const { return m_connectionStatus; }
    const AuthStatusInfo& authStatus() const { return m_authStatus; }
    bool isLoggingOut() const { return m_isLoggingOut; }
    bool isCheckingAuth() const { return m_isCheckingAuth; }
    bool showScrollToTop() const { return m_showScrollToTop; }
    bool isSearchPanelOpen() const { return m_find.isPanelOpen(); }
    bool isCheckingUpdates() const { return m_isCheckingUpdates; }
    bool historyTruncated() const { return m_feed.history().truncated(); }
    int currentMatchIndex() const { return m_find.currentIndex(); }
    quint64 historyRevision() const { return m_feed.history().revision(); }
    bool isAtTop() const { return m_isAtTop; }
    MainSection currentSection() const { return m_currentSection; }
    const QList<MessagePtr>& searchMatches() const { return m_find.matches(); }
    const QString& searchQuery() const { return m_feed.moduleFilter(); }
    const QString& findQuery() const { return m_find.query(); }
    const QList<Collaboration>& collaborations() const { return m_collaborations.list(); }
    bool isLoadingCollaborations() const { return m_collaborations.isLoading(); }
    const std::optional<QString>& collaborationsError() const { return m_collaborations.error(); }
    std::optional<qint64> activeCollaborationId() const { return m_collaborations.activeId(); }

signals:
    void changed();
    // The stream's service refused the session's token.
    void sessionRefused();

private:
    void notify();
    void connectStream();
    // The key the stream confirmed: the own source's messages are those sent with it from now on.
    void useConsumerKey(const QString& key);
    std::optional<MainSection>& rememberedSection() { return *m_deps.rememberedSection; }
    void flushPending();
    void resetFindAfterClearing();

    Dependencies m_deps;
    std::optional<MainSection> m_ownSection; // the remembered section when the owner keeps none
    std::unique_ptr<LiveStream> m_stream;
    std::function<void()> m_onConnected;

    MessageFeed m_feed{kHistoryLimit, kPendingLimit, kHistoryBytes};
    MessageFind m_find;
    ConsoleCollaborations m_collaborations;
    bool m_isConnected = false;
    bool m_isLoading = true;
    std::optional<QString> m_consumerKey;
    // Set once the stream confirmed a key; the stored one read later no longer replaces it.
    bool m_keyConfirmed = false;
    std::optional<QString> m_username;
    ConnectionStatus m_connectionStatus;
    AuthStatusInfo m_authStatus;
    bool m_isLoggingOut = false;
    bool m_isCheckingAuth = false;
    bool m_showScrollToTop = false;
    bool m_isCheckingUpdates = false;
    bool m_isAtTop = true;
    MainSection m_currentSection;

    async::TurnCoalescer m_notify{this, [this] { emit changed(); }};
    async::LifeGuard m_life;
};

} // namespace velmora
