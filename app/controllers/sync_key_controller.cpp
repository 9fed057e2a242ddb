/*
 * Leads from a stored key, or from the choice between pasting and creating one, to the key text
 * that is returned. ensureKey() falls through to setUpKey(), which hands over to importKey() or
 * createKey(). After an answer from the user or the service the view is asked for again before
 * anything more is shown, since it may have closed during the wait. An empty result covers giving
 * up, a closed view and a failed import or creation alike.
 */
#include "controllers/sync_key_controller.h"

#include "services/sync/sync_service.h"
#include "utils/file_logger.h"

namespace velmora {

namespace {

const QString kKeyForThisRunNotice = QStringLiteral(
    "Защищённое хранилище недоступно: ключ синхронизации сохранён только до закрытия программы");

} // namespace

SyncKeyController::SyncKeyController(Dependencies deps, Prompts prompts)
    : m_deps(deps), m_prompts(std::move(prompts)) {}

QCoro::Task<std::optional<QString>> SyncKeyController::ensureKey() {
    if (std::optional<QString> stored = co_await m_deps.sync->getKeyString()) {
        co_return stored;
    }
    if (!shown()) {
        co_return std::nullopt;
    }
    co_return co_await setUpKey();
}

QCoro::Task<std::optional<QString>> SyncKeyController::setUpKey() {
    const Way way = co_await m_prompts.chooseWay();
    if (!shown()) {
        co_return std::nullopt;
    }
    switch (way) {
    case Way::paste:
        co_return co_await importKey();
    case Way::create:
        co_return co_await createKey();
    case Way::none:
        break;
    }
    co_return std::nullopt;
}

// A key the keyring did not keep still serves this run; the user hears that it will not outlive it.
void SyncKeyController::noticeIfHeldForThisRun() {
    if (m_deps.sync->keyHeldForThisRun()) {
        m_prompts.notify(kKeyForThisRunNotice, NoticeKind::warning);
    }
}

// Written to the log also when nobody is left to tell.
void SyncKeyController::tellFailure(const QString& what, std::exception_ptr failure) {
    const QString text = userTextLogged(m_deps.logger, what, std::move(failure));
    if (shown()) {
        m_prompts.notify(text, NoticeKind::error);
    }
}

QCoro::Task<std::optional<QString>> SyncKeyController::importKey() {
    const std::optional<QString> pasted = co_await m_prompts.askForKey();
    // Only a missing value means that the user gave up; an empty paste still goes on to the
    // service.
    if (!pasted || !shown()) {
        co_return std::nullopt;
    }
    try {
        const QString stored = co_await m_deps.sync->importKey(*pasted);
        if (shown()) {
            m_prompts.notify(QStringLiteral("Ключ принят, можно синхронизировать"), NoticeKind::success);
            noticeIfHeldForThisRun();
        }
        // Returned even when the view has gone, because the import itself has succeeded by then.
        co_return stored;
    } catch (...) {
        // The failure ends here: the caller gets an empty result, not an exception.
        tellFailure(QStringLiteral("Не удалось принять ключ"), std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SyncKeyController::createKey() {
    const std::optional<std::vector<int>> entropy = co_await m_prompts.askForEntropy();
    if (!entropy || !shown()) {
        co_return std::nullopt;
    }
    QString key;
    try {
        key = co_await m_deps.sync->createKey(*entropy);
    } catch (...) {
        tellFailure(QStringLiteral("Не удалось создать ключ"), std::current_exception());
        co_return std::nullopt;
    }
    // Stored even when the view has gone: only the showing is left out then.
    if (shown()) {
        // Outside the try block, so that a failure while showing the key reaches the caller and is
        // not told as a failed creation.
        noticeIfHeldForThisRun();
        co_await m_prompts.showNewKey(key);
    }
    co_return key;
}

} // namespace velmora
