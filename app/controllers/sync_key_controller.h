#pragma once
// The sync key setup: the stored key, or a new one the user creates from pointer movements or
// pastes from another device. A new key is shown once, so that the user can save it. A key the
// secure store did not keep serves the rest of the run, and the user is told so.
//
// What the setup asks or tells goes through Prompts, answered by the dialogs over the view that
// started it. Once that view is no longer shown the setup asks and tells nothing more. It holds no
// state of its own: each call is one setup from its start.

#include "models/notice_kind.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

class FileLogger;
class SyncService;

class SyncKeyController {
public:
    enum class Way { none, paste, create };

    struct Prompts {
        // Paste a key or create one (none: the user gave up).
        std::function<QCoro::Task<Way>()> chooseWay;
        // The pasted text trimmed (also when empty), or nothing.
        std::function<QCoro::Task<std::optional<QString>>()> askForKey;
        // The collected movements, or nothing.
        std::function<QCoro::Task<std::optional<std::vector<int>>>()> askForEntropy;
        // Shows the new key until the user says it is saved.
        std::function<QCoro::Task<>(QString keyText)> showNewKey;
        std::function<void(QString text, NoticeKind kind)> notify;
        // Whether the view that started the setup is still shown.
        std::function<bool()> isShown;
    };

    struct Dependencies {
        SyncService* sync = nullptr;
        FileLogger* logger = nullptr; // a failure told to the user is written here
    };

    SyncKeyController(Dependencies deps, Prompts prompts);

    // The stored key at once, without a question; otherwise setUpKey().
    QCoro::Task<std::optional<QString>> ensureKey();
    // The choice, then paste or create; the new key replaces any stored one. Nothing when the
    // user gave up or the view has gone.
    QCoro::Task<std::optional<QString>> setUpKey();

private:
    bool shown() const { return !m_prompts.isShown || m_prompts.isShown(); }
    void noticeIfHeldForThisRun();
    void tellFailure(const QString& what, std::exception_ptr failure);
    QCoro::Task<std::optional<QString>> importKey();
    QCoro::Task<std::optional<QString>> createKey();

    Dependencies m_deps;
    Prompts m_prompts;
};

} // namespace velmora
