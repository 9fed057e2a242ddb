/*
 * Each function first asks the window's test hook for an answer by the dialog's title, and
 * otherwise awaits the plug-in's dialog.
 */
#include "widgets/app_file_dialogs.h"

#include "platform/async/async.h"
#include "widgets/overlay_host.h"

namespace velmora {

namespace {

// The hook's answer on the next turn, as a dialog would give it; none when no answer waits.
std::optional<std::optional<QString>> hookAnswer(QWidget* context, const QString& title) {
    // Two levels of optional: the outer one is empty when no answer waits or there is no host, the
    // inner one when the answer is a cancelled dialog.
    OverlayHost* host = OverlayHost::of(context);
    return host ? host->testHook().takeFileAnswer(title) : std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QString>> chooseFileToOpen(QWidget* context, plugins::FileDialogs& dialogs,
                                                     QString title,
                                                     std::vector<plugins::FileTypeFilter> filters) {
    // Tests the outer level, so a prepared cancel is returned too and opens no dialog. The title
    // is still whole here; it is moved from further down.
    if (auto answer = hookAnswer(context, title)) {
        co_await async::nextTurn();
        co_return *answer;
    }
    co_return co_await dialogs.openFile(std::move(title), std::move(filters));
}

QCoro::Task<std::optional<QString>> chooseFileToSave(QWidget* context, plugins::FileDialogs& dialogs,
                                                     QString title, QString suggestedName,
                                                     std::vector<plugins::FileTypeFilter> filters) {
    if (auto answer = hookAnswer(context, title)) {
        co_await async::nextTurn();
        co_return *answer;
    }
    co_return co_await dialogs.saveFile(std::move(title), std::move(suggestedName), std::move(filters));
}

} // namespace velmora
