#include "controllers/main_screen_controller.h"

#include "services/api_service.h"
#include "services/storage_service.h"
#include "utils/file_logger.h"
#include "utils/unicode_text.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora {

namespace {

QString folded(QStringView text) {
    return trimUnicodeView(text).toString().toLower();
}

QList<MessagePtr> listOf(const MessageHistory::Entries& entries) {
    QList<MessagePtr> out;
    out.reserve(qsizetype(entries.size()));
    for (const auto& h : entries) {
        out.append(h.message);
    }
    return out;
}

} // namespace

MainScreenController::MainScreenController(Dependencies deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)) {
    if (!m_deps.api || !m_deps.storage || !m_deps.createStream) {
        throw std::invalid_argument("the main-screen controller needs the service, the storage and a stream");
    }
    if (!m_deps.nowMs) {
        m_deps.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }
    if (!m_deps.rememberedSection) {
        m_deps.rememberedSection = &m_ownSection;
    }
    m_currentSection = rememberedSection().value_or(MainSection::logs);
    m_stream = m_deps.createStream();
    connectStream();
}

MainScreenController::~MainScreenController() = default;

void MainScreenController::connectStream() {
    LiveStream* stream = m_stream.get();
    connect(stream, &LiveStream::collaborationsChanged, this,
            [this] { async::detach(refreshCollaborations(true)); });
    connect(stream, &LiveStream::connectionChanged, this, [this](bool connected) {
        m_isConnected = connected;
        notify();
        if (connected) {
            async::detach(refreshAuthStatus());
            if (m_onConnected) {
                m_onConnected();
            }
        }
    });
    connect(stream, &LiveStream::messageReceived, this, &MainScreenController::handleNewMessage);
    connect(stream, &LiveStream::statusChanged, this, [this](const ConnectionStatus& status) {
        m_connectionStatus = status;
        notify();
    });
}

void MainScreenController::notify() {
    m_notify.request();
}

// ---- Life and connection ----

QCoro::Task<MainScreenInitData> MainScreenController::initialize() {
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
        if (!rememberedSection()) {
            const std::optional<QString> stored = co_await storage->getLastSection();
            if (!alive) {
                co_return MainScreenInitData{};
            }
            // A section chosen while the stored one was read stays.
            if (!rememberedSection()) {
                if (const auto section = stored ? mainSectionFromName(*stored) : std::nullopt) {
                    m_currentSection = *section;
                }
                rememberedSection() = m_currentSection;
            }
        }
        m_username = user ? std::optional<QString>(user->login) : std::nullopt;
        m_consumerKey = key;
        m_authStatus = auth;
        m_isLoading = false;
        notify();
        async::detach(refreshCollaborations(true));
        co_return MainScreenInitData{autoCheck};
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(logger, QStringLiteral("Не удалось загрузить данные главного экрана"), failure);
    if (alive) {
        m_isLoading = false;
        notify();
    }
    co_return MainScreenInitData{};
}

QCoro::Task<> MainScreenController::connectWebSocket(std::function<void()> onConnected) {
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
        if (updates) {
            UpdateCheckResult result = co_await updates->checkForUpdates();
            if (result.updateAvailable) {
                found = std::move(result);
            }
        }
    } catch (...) {
        logFailure(logger, QStringLiteral("Не удалось проверить обновления"), std::current_exception());
    }
    if (alive) {
        m_isCheckingUpdates = false;
        notify();
    }
    co_return found;
}

void MainScreenController::dispose() {
    m_stream->disconnect();
    m_history.clear();
    m_searchMatches.clear();
    m_notify.stop();
}

// ---- Messages and scrolling ----

void MainScreenController::handleNewMessage(const MessagePtr& message) {
    if (!message) {
        return;
    }
    if (m_isAtTop) {
        m_history.addNewest(message);
    } else {
        m_history.addPending(message);
    }
    notify();
}

void MainScreenController::flushPending() {
    m_history.commitPending();
}

void MainScreenController::commitPendingMessages() {
    if (m_history.commitPending()) {
        notify();
    }
}

QList<MessagePtr> MainScreenController::pendingMessages() const {
    return listOf(m_history.pending());
}

QList<MessagePtr> MainScreenController::messages() const {
    return listOf(m_history.entries());
}

void MainScreenController::acknowledgeHistoryTruncation() {
    if (m_history.acknowledgeTruncation()) {
        notify();
    }
}

void MainScreenController::updateScrollOffset(bool attached, double offset) {
    const bool showToTop = attached && offset > kScrollToTopThreshold;
    const bool atTop = !(attached && (std::isnan(offset) || offset > kAtTopThreshold));
    const bool showChanged = showToTop != m_showScrollToTop;
    m_showScrollToTop = showToTop;
    if (atTop != m_isAtTop) {
        m_isAtTop = atTop;
        if (atTop) {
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
    m_history.togglePin(message, m_deps.nowMs());
    notify();
}

int MainScreenController::clearMessages() {
    const std::optional<QString> active = activeSourceKey();
    if (!active) {
        return clearAllMessages();
    }
    const int removed = m_history.removeIf([&](const Message& m) { return effectiveKey(m) == *active; });
    resetFindAfterClearing();
    return removed;
}

int MainScreenController::clearAllMessages() {
    const int removed = m_history.clear();
    resetFindAfterClearing();
    return removed;
}

void MainScreenController::resetFindAfterClearing() {
    m_searchMatches.clear();
    m_currentMatchIndex = -1;
    if (!trimUnicodeView(m_findQuery).isEmpty()) {
        runFind();
    } else {
        notify();
    }
}

// ---- Sources and derived lists ----

QString MainScreenController::effectiveKey(const Message& message) const {
    if (message.key()) {
        return *message.key();
    }
    return m_consumerKey.value_or(QString());
}

bool MainScreenController::isActive(const HistoryEntry& entry,
                                    const std::optional<QString>& activeKey) const {
    return !activeKey || effectiveKey(*entry.message) == *activeKey;
}

std::optional<Collaboration> MainScreenController::activeCollaboration() const {
    if (!m_activeCollaborationId) {
        return std::nullopt;
    }
    for (const Collaboration& c : m_collaborations) {
        if (c.id == *m_activeCollaborationId) {
            return c;
        }
    }
    return std::nullopt;
}

std::optional<QString> MainScreenController::activeSourceKey() const {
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
    if (!m_collaborations.isEmpty()) {
        return true;
    }
    const std::optional<QString> active = activeSourceKey();
    for (const HistoryEntry& h : m_history.entries()) {
        if (!active || effectiveKey(*h.message) != *active) {
            return true;
        }
    }
    return false;
}

QList<MessagePtr> MainScreenController::activeMessages() const {
    const std::optional<QString> active = activeSourceKey();
    QList<MessagePtr> out;
    for (const HistoryEntry& h : m_history.entries()) {
        if (isActive(h, active)) {
            out.append(h.message);
        }
    }
    return out;
}

template <typename Visit> void MainScreenController::forEachFiltered(Visit&& visit) const {
    const std::optional<QString> active = activeSourceKey();
    const QString filter = folded(m_searchQuery);
    for (const HistoryEntry& h : m_history.entries()) {
        if (isActive(h, active) && (filter.isEmpty() || h.module().contains(filter))) {
            visit(h);
        }
    }
}

bool MainScreenController::isShown(const HistoryEntry& entry) const {
    const QString filter = folded(m_searchQuery);
    return isActive(entry, activeSourceKey()) && (filter.isEmpty() || entry.module().contains(filter));
}

QList<MessagePtr> MainScreenController::filteredMessages() const {
    QList<MessagePtr> out;
    forEachFiltered([&](const HistoryEntry& h) { out.append(h.message); });
    return out;
}

QList<MessagePtr> MainScreenController::filteredWithPin(bool pinned) const {
    QList<MessagePtr> out;
    forEachFiltered([&](const HistoryEntry& h) {
        if (h.message->isPinned() == pinned) {
            out.append(h.message);
        }
    });
    return out;
}

QList<MessagePtr> MainScreenController::pinnedMessages() const {
    return filteredWithPin(true);
}

QList<MessagePtr> MainScreenController::unpinnedMessages() const {
    return filteredWithPin(false);
}

// ---- Selection, filter and find ----

void MainScreenController::selectSource(std::optional<qint64> collaborationId) {
    if (collaborationId == m_activeCollaborationId) {
        return;
    }
    m_activeCollaborationId = collaborationId;
    notify();
}

void MainScreenController::selectSection(MainSection section) {
    if (section == m_currentSection) {
        return;
    }
    m_currentSection = section;
    rememberedSection() = section;
    if (section == MainSection::logs) {
        m_isAtTop = true;
        flushPending();
    }
    async::detach(m_deps.storage->saveLastSection(mainSectionName(section)));
    notify();
}

void MainScreenController::setSearchQuery(const QString& query) {
    m_searchQuery = query;
    notify();
}

void MainScreenController::setFindQuery(const QString& query) {
    m_findQuery = query;
    runFind();
}

// Each non-overlapping occurrence of the needle is one match, so a message stands in the list
// once per occurrence.
void MainScreenController::runFind() {
    m_searchMatches.clear();
    m_currentMatchIndex = -1;
    const TextMatcher matcher(m_findQuery);
    if (!matcher.isEmpty()) {
        forEachFiltered([&](const HistoryEntry& h) {
            for (int n = matcher.count(h.content()); n > 0; --n) {
                m_searchMatches.append(h.message);
            }
        });
        if (!m_searchMatches.isEmpty()) {
            m_currentMatchIndex = 0;
        }
    }
    notify();
}

void MainScreenController::openSearchPanel() {
    m_isSearchPanelOpen = true;
    notify();
}

void MainScreenController::closeSearchPanel() {
    m_isSearchPanelOpen = false;
    m_findQuery.clear();
    m_searchMatches.clear();
    m_currentMatchIndex = -1;
    notify();
}

void MainScreenController::goToNextMatch() {
    const int count = int(m_searchMatches.size());
    if (count == 0) {
        return;
    }
    m_currentMatchIndex = (m_currentMatchIndex + 1) % count;
    notify();
}

void MainScreenController::goToPreviousMatch() {
    const int count = int(m_searchMatches.size());
    if (count == 0) {
        return;
    }
    m_currentMatchIndex = ((m_currentMatchIndex - 1) % count + count) % count;
    notify();
}

} // namespace velmora
