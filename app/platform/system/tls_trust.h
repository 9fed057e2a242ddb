#pragma once

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>

namespace velmora {

// Adds the PEM root certificate to the roots every later TLS connection of the process trusts,
// beside the system's own. Throws std::runtime_error when the file cannot be read or holds no
// certificate.
void addTrustedRootCertificate(const QString& pemPath);

// The same for the program, without holding up its window: reading the system's store takes a
// good part of a second's first tenth, so it runs on a worker thread. Every TLS connection of
// the program takes its configuration from here (or awaits ready() before it opens), which waits
// for that load: none goes out trusting less than the full set.
class TlsTrust {
public:
    // Loads the TLS library on the loader's thread, so that start()'s read of the root finds it
    // loaded, or waits only for the rest. Called early, before start().
    static void prepare();
    // Reads the root at once (throws as addTrustedRootCertificate does) and starts loading the
    // system's roots beside it; the process's default configuration holds both once ready().
    static void start(const QString& pemPath);
    // The configuration holding both sets; waits for the load while it runs. Without start(), the
    // process's default.
    static QSslConfiguration configuration();
    // Completes once the load is over (at once when it is, or when nothing was started).
    static QCoro::Task<> ready();
    static bool isReady();
    // Waits until the loader's thread is idle: a process that ends while it still loads the TLS
    // library aborts in the library's teardown.
    static void finishLoading();
};

// The program's network manager: an https request goes out with TlsTrust's configuration, so
// one made while the roots still load waits for them instead of trusting an incomplete set.
class TrustingNetworkAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};

} // namespace velmora
