/*
 * Wraps QtKeychain's signal-based jobs in coroutines that finish normally or throw
 * SecureStoreError. Each operation builds its job, keeps a QPointer to it and awaits run, which
 * takes ownership, starts the job and waits for its finished signal. The operation then judges the
 * job's error itself, because run throws only on a timeout.
 */
#include "plugins/keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

namespace velmora::runner {

namespace {

// Defers deletion to the event loop, because the coroutine may resume inside the job's own
// finished signal, where a direct delete would destroy the emitter.
struct LaterDelete {
    void operator()(QKeychain::Job* job) const {
        if (job) {
            job->deleteLater();
        }
    }
};
using JobPtr = std::unique_ptr<QKeychain::Job, LaterDelete>;

[[noreturn]] void fail(const QKeychain::Job& job) {
    throw plugins::SecureStoreError(
        QStringLiteral("keyring error %1: %2").arg(int(job.error())).arg(job.errorString()).toStdString());
}

} // namespace

QCoro::Task<void> KeychainSecureStore::run(QKeychain::Job* rawJob) {
    JobPtr job(rawJob);
    // A job normally deletes itself after finishing, which would clash with JobPtr's ownership.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    // Started from the event loop, once this coroutine waits: a job that fails at once emits
    // finished inside start(), before a wait set up afterwards could see it.
    QTimer::singleShot(0, job.get(), [j = QPointer<QKeychain::Job>(job.get())] {
        if (j) {
            j->start();
        }
    });
    const auto finished = co_await qCoro(job.get(), &QKeychain::Job::finished, m_timeout);
    // Empty when m_timeout ran out before the signal came.
    if (!finished) {
        // Still running: it deletes itself when it ends.
        job.release()->setAutoDelete(true);
        throw plugins::SecureStoreError("the keyring did not answer in time");
    }
    job.release()->deleteLater(); // results are read before the event loop runs again
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    QPointer<QKeychain::ReadPasswordJob> guard(job);
    co_await run(job);
    if (!guard) {
        throw plugins::SecureStoreError("the keyring job ended unexpectedly");
    }
    // Tested before the general error check, so a missing key gives nullopt instead of an
    // exception.
    if (guard->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (guard->error() != QKeychain::NoError) {
        fail(*guard);
    }
    co_return guard->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    QPointer<QKeychain::WritePasswordJob> guard(job);
    co_await run(job);
    if (!guard) {
        throw plugins::SecureStoreError("the keyring job ended unexpectedly");
    }
    if (guard->error() != QKeychain::NoError) {
        fail(*guard);
    }
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    QPointer<QKeychain::DeletePasswordJob> guard(job);
    co_await run(job);
    if (!guard) {
        throw plugins::SecureStoreError("the keyring job ended unexpectedly");
    }
    // A missing entry counts as removed, so removing the same key twice does not throw on that
    // account.
    if (guard->error() != QKeychain::NoError && guard->error() != QKeychain::EntryNotFound) {
        fail(*guard);
    }
}

} // namespace velmora::runner
