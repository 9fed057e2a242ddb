#pragma once
// The single-instance guard over a local socket. The first instance holds a lock file and listens;
// a later one finds the lock taken, connects and hands over its arguments. Both live in a folder
// private to the user beside the program's per-user data, so every start on one home finds the
// same lock whatever its environment says of a runtime folder; other users can neither reach nor
// take the name, and the lock makes two starts racing each other end with exactly one instance.

#include "platform/plugins/plugins.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::runner {

class LocalSocketSingleInstance : public plugins::SingleInstanceGuard {
public:
    // An empty folder means the program's own places, privateFolderCandidates().
    explicit LocalSocketSingleInstance(QString folder = QString());
    // The given folders instead, in the same roles: the first is made and closed to others as the
    // program's own is; the others are used only when they exist and are private already.
    explicit LocalSocketSingleInstance(QStringList folders);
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

    // Where the lock and the socket may live, in order: the folder "instance" beside the
    // program's per-user data, then folders of ours in the temporary folder and in the user's
    // cache. The first always holds the lock: made when missing, closed to others when it is the
    // user's and open, and refused with a text for the user when it cannot be trusted (a link,
    // another user's). It holds the socket too where it can (a socket's path has a length limit,
    // and some file systems hold no sockets); else the socket goes to the next of the others that
    // is the user's and private (made so when missing), and a file beside the lock names it, so a
    // later start still finds it through the lock's folder.
    static QStringList privateFolderCandidates();

private:
    struct Candidate {
        QString folder;
        bool ours = false; // made when missing
    };
    std::vector<Candidate> candidates() const;
    // The first usable candidate from `from` on, with its index; nothing when none is.
    std::optional<std::pair<QString, size_t>> usableFolder(const std::vector<Candidate>& all, size_t from,
                                                           QStringList* refused) const;
    void listenSomewhere(const QString& name, const std::vector<Candidate>& all, size_t lockIndex,
                         const QString& lockFolder);
    bool listen(const QString& path);
    void accept();

    QStringList m_folders;
    // The file beside the lock that names a socket living elsewhere, while this instance wrote it.
    QString m_whereFile;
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
