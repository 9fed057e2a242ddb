#pragma once
// Secrets in the desktop's keyring (Secret Service on Linux, the Credential Manager on Windows)
// through QtKeychain. There is no fallback to a plain file: a keyring that cannot be used makes
// the calls fail, and the caller decides what to do.

#include "platform/plugins/plugins.h"

#include <chrono>

namespace QKeychain {
class Job;
}

namespace velmora::runner {

class KeychainSecureStore : public plugins::SecureStore {
public:
    // A keyring that does not answer (a hung prompt, a stuck bus) fails the call after this long.
    static constexpr std::chrono::milliseconds kDefaultTimeout{15000};

    explicit KeychainSecureStore(QString service, std::chrono::milliseconds timeout = kDefaultTimeout)
        : m_service(std::move(service)), m_timeout(timeout) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    const QString& service() const { return m_service; }

private:
    // Runs the job (which it then owns) to its end; throws SecureStoreError when it times out.
    QCoro::Task<void> run(QKeychain::Job* job);

    QString m_service;
    std::chrono::milliseconds m_timeout;
};

} // namespace velmora::runner
