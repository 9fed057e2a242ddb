// The logs toolbar's actions of the main screen: copying all messages and clearing.

#include "components/main_screen/main_screen_dialogs.h"
#include "screens/main_screen.h"
#include "widgets/app_clipboard.h"
#include "widgets/toast_center.h"

namespace velmora {

// Joins the active source's messages into one text, in the order the controller returns them, and
// sets the clipboard once. An empty list returns before that call, so the clipboard keeps what it
// held.
void MainScreen::copyAllMessages() {
    const QList<MessagePtr> messages = m_controller->activeMessages();
    if (messages.isEmpty()) {
        toast(QStringLiteral("Нет сообщений для копирования"), ToastType::info);
        return;
    }
    QString text;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // Numbers start at 1 and each message ends with a blank line: for "a" and "b" the headings
        // read 1 and 2, and the text ends with a blank line too.
        text += QStringLiteral("--- Сообщение ") + QString::number(i + 1) + QStringLiteral(" ---\n") +
                messages[i]->displayContent() + QStringLiteral("\n\n");
    }
    if (AppClipboard::setText(text)) {
        toast(QStringLiteral("Все сообщения скопированы"), ToastType::success);
    } else {
        toast(QStringLiteral("Ошибка копирования"), ToastType::error);
    }
}

QCoro::Task<> MainScreen::clearAllMessages() {
    const auto alive = m_life.token();
    // This guard asks messageCount(), not the active source's list, whose size the dialog gets
    // separately. A removal that finds nothing is answered further down.
    if (m_controller->messageCount() == 0) {
        toast(QStringLiteral("Нет сообщений для удаления"), ToastType::info);
        co_return;
    }
    const QString name = m_controller->activeSourceName();
    const std::optional<MainScreenClearMessagesScope> scope = co_await showMainScreenClearMessagesDialog(
        this, int(m_controller->activeMessages().size()), m_controller->hasOtherLogSources(), name,
        m_controller->messageCount());
    // The screen may be gone once the dialog closes, so alive is tested before any member is used.
    // An empty scope means nothing was chosen, and nothing is cleared.
    if (!alive || !scope) {
        co_return;
    }
    const bool all = *scope == MainScreenClearMessagesScope::allSources;
    const int removed = all ? m_controller->clearAllMessages() : m_controller->clearMessages();
    if (removed == 0) {
        toast(QStringLiteral("Нечего удалять в выбранном источнике"), ToastType::info);
    } else if (all) {
        toast(QStringLiteral("Все логи удалены"), ToastType::success);
    } else {
        toast(QStringLiteral("Логи источника «") + name + QStringLiteral("» удалены"), ToastType::success);
    }
}

} // namespace velmora
