#pragma once
// The single-instance guard over a local socket. The first instance holds a lock file and listens;
// a later one finds the lock taken, connects and hands over its arguments. Both live in a folder
// private to the user (the runtime folder, else one of ours), so other users can neither reach
// nor take the name, and the lock makes two starts racing each other end with exactly one
// instance.

#include "platform/plugins/plugins.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <chrono>
#include <memory>

namespace velmora::runner {

class LocalSocketSingleInstance : public plugins::SingleInstanceGuard {
public:
    // An empty folder means the first usable of privateFolderCandidates().
    explicit LocalSocketSingleInstance(QString folder = QString());
    ~LocalSocketSingleInstance() override;

    QCoro::Task<bool> ensureSingleInstance(QString name, QStringList arguments) override;
    void setOnArguments(std::function<void(const QStringList&)> callback) override {
        m_onArgs = std::move(callback);
    }

    // Where the socket of a name lives (after a successful ensureSingleInstance).
    QString serverPath() const { return m_server ? m_server->fullServerName() : QString(); }

    // How long a later start keeps trying to reach the running instance, which may be busy
    // starting up itself.
    std::chrono::milliseconds handOverDeadline{10000};

    // Where the socket may live, in order: the user's runtime folder, then folders of our own in
    // the temporary folder and in the user's cache. Each is used only when it is a folder owned
    // by the user that nobody else can enter; ours are made so when missing.
    static QStringList privateFolderCandidates();

private:
    QString privateFolder() const;
    bool listen(const QString& path);
    void accept();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    // Outlives the server, so connections closed with it still free their buffers.
    QObject m_context;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void(const QStringList&)> m_onArgs;
};

// The wire form of one hand-over: "VMSI", the payload's length (4 bytes, big-endian), then every
// argument in UTF-8 followed by a NUL. The receiver answers with one byte. The payload never
// exceeds kMaxHandOverPayload, the limit the receiver holds to: the arguments that do not fit are
// left out, whole (the running instance only needs to hear that it was asked for).
QByteArray encodeHandOver(const QStringList& arguments);
inline constexpr char kHandOverAck = '\x06';
inline constexpr qsizetype kMaxHandOverPayload = 1 << 20;

} // namespace velmora::runner
