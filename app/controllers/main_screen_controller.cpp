/*
 * Joins the live stream, the message feed, the find panel and the collaborations into the state
 * the main screen reads. The constructor wires the stream's signals, initialize() loads the stored
 * session and settings, and connectWebSocket() opens the stream. Message lists are asked of the
 * feed for the current activeSourceKey(), so they follow the selected source. State changes are
 * announced through notify(). Coroutines that touch members after a wait test the life token
 * first.
 */
#include "controllers/main_screen_controller.h"

#include "services/console/api_service.h"
#include "services/storage/storage_service.h"
#include "utils/file_logger.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora {

// The collaborations receive the service pointer before the check below, but their constructor
// only stores it, so a null one is not used before the exception is thrown.
MainScreenController::MainScreenController(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_collaborations(m_deps.api, [this] { notify(); }) {
    if (!m_deps.api || !m_deps.storage || !m_deps.createStream) {
        throw std::invalid_argument("the main-screen controller needs the service, the storage and a stream");
    }
    // With no store given, the controller's own member takes its place, so rememberedSection() can
    // be read and written without a null check. A store supplied by the caller can carry the
    // chosen section from one controller to the next.
    if (!m_deps.rememberedSection) {
        m_deps.rememberedSection = &m_ownSection;
    }
    // A first guess for the time until initialize() has read the stored section: the remembered
    // one, or the logs.
    m_currentSection = rememberedSection().value_or(MainSection::logs);
    m_stream = m_deps.createStream();
    connectStream();
}

MainScreenController::~MainScreenController() = default;

void MainScreenController::connectStream() {
    LiveStream* stream = m_stream.get();
    // Passing this as the context makes Qt drop the connections when the controller is destroyed,
    // so the lambdas cannot run on a dead object. The refresh is silent: a change announced by the
    // stream does not raise the loading flag.
    connect(stream, &LiveStream::collaborationsChanged, this,
            [this] { async::detach(refreshCollaborations(true)); });
    connect(stream, &LiveStream::connectionChanged, this, [this](bool connected) {
        m_isConnected = connected;
        notify();
        // Runs on every report of a connection, not just the first, so the authorisation status is
        // read again after a reconnect. The callback is empty until connectWebSocket() has been
        // called.
        if (connected) {
            async::detach(refreshAuthStatus());
            if (m_onConnected) {
                m_onConnected();
            }
        }
    });
    connect(stream, &LiveStream::consumerConfirmed, this, &MainScreenController::useConsumerKey);
    connect(stream, &LiveStream::messageReceived, this, &MainScreenController::handleNewMessage);
    connect(stream, &LiveStream::sessionRefused, this, &MainScreenController::sessionRefused);
    connect(stream, &LiveStream::statusChanged, this, [this](const ConnectionStatus& status) {
        m_connectionStatus = status;
        notify();
    });
}

void MainScreenController::notify() {
    m_notify.request();
}

void MainScreenController::useConsumerKey(const QString& key) {
    // Set even when the key is unchanged: initialize() tests it to decide whether the stored key
    // may still be applied.
    m_keyConfirmed = true;
    if (m_consumerKey == key) {
        return;
    }
    m_consumerKey = key;
    m_feed.setOwnKey(key);
    notify();
}

// ---- Life and connection ----

QCoro::Task<MainScreenInitData> MainScreenController::initialize() {
    // The reads run one after another into locals, and the user name, key and status are assigned
    // only after the last wait, so a read that fails midway leaves none of them half updated.
    const auto alive = m_life.token();
    // The services outlive every controller; the controller may not outlive a wait.
    StorageService* const storage = m_deps.storage;
    ApiService* const api = m_deps.api;
    FileLogger* const logger = m_deps.logger;
    std::exception_ptr failure;
    try {
        const std::optional<User> user = co_await storage->getUser();
        if (!alive) {
            co_return MainScreenInitData{};
        }
        const std::optional<QString> key = co_await storage->getConsumerKey();
        if (!alive) {
            co_return MainScreenInitData{};
        }
        const AuthStatusInfo auth = co_await api->getAuthStatusInfo();
        if (!alive) {
            co_return MainScreenInitData{};
        }
        const bool autoCheck = co_await storage->getAutoCheckUpdates();
        if (!alive) {
            co_return MainScreenInitData{};
        }
        // The stored section is read only when none has been remembered yet, so a later controller
        // sharing the store does not override the user's choice.
        if (!rememberedSection()) {
            const std::optional<QString> stored = co_await storage->getLastSection();
            if (!alive) {
                co_return MainScreenInitData{};
            }
            // A section chosen while the stored one was read stays.
            if (!rememberedSection()) {
                // A missing or unknown name leaves the current section, which is then remembered
                // as if it had been chosen.
                if (const auto section = stored ? mainSectionFromName(*stored) : std::nullopt) {
                    m_currentSection = *section;
                }
                rememberedSection() = m_currentSection;
            }
        }
        m_username = user ? std::optional<QString>(user->login) : std::nullopt;
        // A key the stream confirmed while storage was read is newer than the stored one.
        if (!m_keyConfirmed) {
            m_consumerKey = key;
            m_feed.setOwnKey(key);
        }
        m_authStatus = auth;
        m_isLoading = false;
        notify();
        // Detached, so the caller gets its data without waiting for the list. A failure there is
        // kept as the collaborations' error and does not fail initialize().
        async::detach(refreshCollaborations(true));
        co_return MainScreenInitData{autoCheck};
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(logger, QStringLiteral("Не удалось загрузить данные главного экрана"), failure);
    // Loading ends after a failure too, otherwise the screen would stay in its loading state. The
    // caller receives default data.
    if (alive) {
        m_isLoading = false;
        notify();
    }
    co_return MainScreenInitData{};
}

QCoro::Task<> MainScreenController::connectWebSocket(std::function<void()> onConnected) {
    // Stored before connecting, so a connection reported while connect() is still running already
    // finds the callback.
    m_onConnected = std::move(onConnected);
    co_await m_stream->connect();
}

void MainScreenController::disconnectWebSocket() {
    m_stream->disconnect();
}

void MainScreenController::reconnectWebSocket() {
    m_stream->reconnect();
}

QCoro::Task<> MainScreenController::refreshAuthStatus() {
    const auto alive = m_life.token();
    const AuthStatusInfo info = co_await m_deps.api->getAuthStatusInfo();
    // Assigned only when an answer came, so a failed call leaves the previous status.
    if (alive) {
        m_authStatus = info;
        notify();
    }
}

QCoro::Task<bool> MainScreenController::checkAuth() {
    ApiService* const api = m_deps.api;
    FileLogger* const logger = m_deps.logger;
    std::exception_ptr failure;
    try {
        // An exception is logged and turned into false below, so for the caller a failed call and
        // a negative answer look the same.
        co_return co_await api->checkAuth();
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(logger, QStringLiteral("Не удалось проверить сессию"), failure);
    co_return false;
}

void MainScreenController::setLoggingOut(bool value) {
    m_isLoggingOut = value;
    notify();
}

void MainScreenController::setCheckingAuth(bool value) {
    m_isCheckingAuth = value;
    notify();
}

void MainScreenController::markCheckingUpdates(bool value) {
    m_isCheckingUpdates = value;
    notify();
}

QCoro::Task<std::optional<UpdateCheckResult>> MainScreenController::runAutoUpdateCheck() {
    // The flag is shared with markCheckingUpdates(), so a check marked there also holds this one
    // back. The empty result is the same as for no update found.
    if (m_isCheckingUpdates) {
        co_return std::nullopt;
    }
    const auto alive = m_life.token();
    UpdateService* const updates = m_deps.updates;
    FileLogger* const logger = m_deps.logger;
    m_isCheckingUpdates = true;
    notify();
    std::optional<UpdateCheckResult> found;
    try {
        // Without an update service the check simply ends with no result.
        if (updates) {
            UpdateCheckResult result = co_await updates->checkForUpdates();
            if (result.updateAvailable) {
                found = std::move(result);
            }
        }
    } catch (...) {
        logFailure(logger, QStringLiteral("Не удалось проверить обновления"), std::current_exception());
    }
    // Also reached after a failure, so a failed check does not block the next one.
    if (alive) {
        m_isCheckingUpdates = false;
        notify();
    }
    co_return found;
}

void MainScreenController::dispose() {
    // Disconnected before the feed is cleared, so that arriving messages do not fill it again.
    m_stream->disconnect();
    m_feed.clearAll();
    m_find.clearMatches();
    m_notify.stop();
}

// ---- Messages and scrolling ----

void MainScreenController::handleNewMessage(const MessagePtr& message) {
    if (!message) {
        return;
    }
    // At the top a message enters the history at once. When the user has scrolled away it waits as
    // pending, so the list being read does not shift, until commitPending() takes it in.
    if (m_isAtTop) {
        m_feed.history().addNewest(message);
    } else {
        m_feed.history().addPending(message);
    }
    notify();
}

// Does not notify; both callers do so themselves once the rest of their state is set.
void MainScreenController::flushPending() {
    m_feed.history().commitPending();
}

void MainScreenController::commitPendingMessages() {
    // Notifies only when the history reports that something was committed, so an empty pending
    // list causes no redraw.
    if (m_feed.history().commitPending()) {
        notify();
    }
}

QList<MessagePtr> MainScreenController::pendingMessages() const {
    return m_feed.pendingMessages();
}

QList<MessagePtr> MainScreenController::messages() const {
    return m_feed.messages();
}

void MainScreenController::acknowledgeHistoryTruncation() {
    if (m_feed.history().acknowledgeTruncation()) {
        notify();
    }
}

void MainScreenController::updateScrollOffset(bool attached, double offset) {
    const bool showToTop = attached && offset > kScrollToTopThreshold;
    // A detached view counts as being at the top, so its messages are not held back. An offset
    // equal to the threshold is still the top. NaN needs its own test because every comparison
    // with it is false: without the test it would pass for the top.
    const bool atTop = !(attached && (std::isnan(offset) || offset > kAtTopThreshold));
    const bool showChanged = showToTop != m_showScrollToTop;
    m_showScrollToTop = showToTop;
    // One notification covers both values: when atTop changes, the first branch has already stored
    // the new showToTop as well.
    if (atTop != m_isAtTop) {
        m_isAtTop = atTop;
        if (atTop) {
            // Committed before the notification, so listeners see the waiting messages in the list
            // straight away.
            flushPending();
        }
        notify();
    } else if (showChanged) {
        notify();
    }
}

void MainScreenController::togglePin(const MessagePtr& message) {
    if (!message) {
        return;
    }
    // The pin time comes from the injected clock's wall time, so a test can supply its own.
    m_feed.history().togglePin(message, m_deps.clock->wallMs());
    notify();
}

int MainScreenController::clearMessages() {
    // Limited to the active source, unlike clearAllMessages(), which empties the whole feed.
    const int removed = m_feed.clearSource(activeSourceKey());
    resetFindAfterClearing();
    return removed;
}

int MainScreenController::clearAllMessages() {
    const int removed = m_feed.clearAll();
    resetFindAfterClearing();
    return removed;
}

void MainScreenController::resetFindAfterClearing() {
    // The old matches may refer to messages that are gone. An active search is run again over what
    // remains; without a needle the matches are just dropped.
    if (m_find.hasNeedle()) {
        m_find.run(m_feed, activeSourceKey());
    } else {
        m_find.clearMatches();
    }
    notify();
}

// ---- Sources and derived lists ----

std::optional<Collaboration> MainScreenController::activeCollaboration() const {
    return m_collaborations.active();
}

std::optional<QString> MainScreenController::activeSourceKey() const {
    // A selection counts only while its collaboration is in the list. With 7 selected and a list
    // of 3 and 9, the result is the user's own key, which is itself empty until it has been loaded
    // or confirmed by the stream.
    if (const auto collaboration = activeCollaboration()) {
        return collaboration->consumerKey;
    }
    return m_consumerKey;
}

bool MainScreenController::isOwnSourceActive() const {
    return !activeCollaboration();
}

QString MainScreenController::activeSourceName() const {
    if (const auto collaboration = activeCollaboration()) {
        return collaboration->name;
    }
    return QStringLiteral("Мой ключ");
}

bool MainScreenController::hasOtherLogSources() const {
    // A collaboration counts as another source even before it has sent a message.
    return !collaborations().isEmpty() || m_feed.hasOtherSources(activeSourceKey());
}

QList<MessagePtr> MainScreenController::activeMessages() const {
    return m_feed.activeMessages(activeSourceKey());
}

bool MainScreenController::isShown(const HistoryEntry& entry) const {
    return m_feed.isShown(entry, activeSourceKey());
}

QList<MessagePtr> MainScreenController::filteredMessages() const {
    return m_feed.filteredMessages(activeSourceKey());
}

QList<MessagePtr> MainScreenController::pinnedMessages() const {
    return m_feed.filteredWithPin(activeSourceKey(), true);
}

QList<MessagePtr> MainScreenController::unpinnedMessages() const {
    return m_feed.filteredWithPin(activeSourceKey(), false);
}

// ---- Selection, filter and find ----

void MainScreenController::selectSource(std::optional<qint64> collaborationId) {
    // An empty id returns to the user's own key. Selecting the current source again causes no
    // notification.
    if (m_collaborations.select(collaborationId)) {
        notify();
    }
}

void MainScreenController::selectSection(MainSection section) {
    if (section == m_currentSection) {
        return;
    }
    m_currentSection = section;
    // Written at once, before any storage call, so an initialize() still reading the stored
    // section sees that a choice was made and keeps it.
    rememberedSection() = section;
    if (section == MainSection::logs) {
        // The logs are taken to open at the top until updateScrollOffset() says otherwise, so
        // waiting messages are committed before listeners are told.
        m_isAtTop = true;
        flushPending();
    }
    async::detach(m_deps.storage->saveLastSection(mainSectionName(section)));
    notify();
}

void MainScreenController::setSearchQuery(const QString& query) {
    // Despite the name this narrows the lists by module; looking for text among the messages is
    // setFindQuery().
    m_feed.setModuleFilter(query);
    notify();
}

void MainScreenController::setFindQuery(const QString& query) {
    // The search covers the source active at this moment, so the feed and its key are passed along
    // with the query.
    m_find.setQuery(query, m_feed, activeSourceKey());
    notify();
}

void MainScreenController::openSearchPanel() {
    m_find.openPanel();
    notify();
}

void MainScreenController::closeSearchPanel() {
    m_find.closePanel();
    notify();
}

void MainScreenController::goToNextMatch() {
    // Listeners are told only when the find reports a move.
    if (m_find.goToNext()) {
        notify();
    }
}

void MainScreenController::goToPreviousMatch() {
    if (m_find.goToPrevious()) {
        notify();
    }
}

// ---- Collaborations ----

QCoro::Task<> MainScreenController::refreshCollaborations(bool silent) {
    // The calls in this section return the collaborations' own tasks. Their changes are announced
    // through the callback given in the constructor, so no notify() is needed here.
    return m_collaborations.refresh(silent);
}

QCoro::Task<Json> MainScreenController::joinByInvite(QString input) {
    return m_collaborations.joinByInvite(std::move(input));
}

QCoro::Task<Collaboration> MainScreenController::createCollaboration(QString name) {
    return m_collaborations.create(std::move(name));
}

QCoro::Task<> MainScreenController::leaveCollaboration(qint64 collaborationId) {
    // When the collaboration left was the active source, the selection is reset and the user's own
    // key becomes active; deleting works the same way.
    return m_collaborations.leave(collaborationId);
}

QCoro::Task<> MainScreenController::deleteCollaboration(qint64 collaborationId) {
    return m_collaborations.remove(collaborationId);
}

QCoro::Task<> MainScreenController::removeCollaborationMember(qint64 collaborationId, qint64 memberId) {
    return m_collaborations.removeMember(collaborationId, memberId);
}

} // namespace velmora
