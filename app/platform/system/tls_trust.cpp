#include "platform/system/tls_trust.h"

#include "platform/async/background.h"
#include "platform/stores/regular_file.h"

#include <QCoro/QCoroFuture>
#include <QMutex>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslSocket>

#include <optional>
#include <stdexcept>

namespace velmora {

namespace {

// A root certificate in PEM takes a few kilobytes.
constexpr qint64 kMaxPemBytes = 1024 * 1024;

QList<QSslCertificate> readRoot(const QString& pemPath) {
    const files::ReadResult read = files::readRegularFile(pemPath, kMaxPemBytes);
    if (read.status != files::ReadStatus::Ok) {
        throw std::runtime_error("cannot read " + pemPath.toStdString() + ": " + read.error.toStdString());
    }
    QList<QSslCertificate> certificates = QSslCertificate::fromData(read.bytes, QSsl::Pem);
    if (certificates.isEmpty() || certificates.front().isNull()) {
        throw std::runtime_error("no certificate in " + pemPath.toStdString());
    }
    return certificates;
}

// Makes the process's default trust the system's roots and the given ones; returns it.
QSslConfiguration trustAlso(const QList<QSslCertificate>& certificates) {
    // Where the system's roots are loaded on demand the default list starts empty, and adding a
    // root turns that loading off: the system's roots are put in first, so they stay trusted.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> roots = config.caCertificates();
    if (roots.isEmpty()) {
        roots = QSslConfiguration::systemCaCertificates();
    }
    roots += certificates;
    config.setCaCertificates(roots);
    QSslConfiguration::setDefaultConfiguration(config);
    return config;
}

struct Loading {
    QMutex mutex;
    std::optional<QFuture<QSslConfiguration>> future;
};

Loading& loading() {
    static Loading state;
    return state;
}

std::optional<QFuture<QSslConfiguration>> currentLoad() {
    Loading& state = loading();
    const QMutexLocker lock(&state.mutex);
    return state.future;
}

QThreadPool& loaderPool() {
    // Its own thread: the load must not queue behind other background work.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

} // namespace

void addTrustedRootCertificate(const QString& pemPath) {
    trustAlso(readRoot(pemPath));
}

void TlsTrust::prepare() {
    loaderPool().start([] { QSslSocket::supportsSsl(); });
}

void TlsTrust::start(const QString& pemPath) {
    QList<QSslCertificate> certificates = readRoot(pemPath);
    QFuture<QSslConfiguration> future = async::runOn<QSslConfiguration>(
        loaderPool(), [certificates = std::move(certificates)] { return trustAlso(certificates); });
    Loading& state = loading();
    const QMutexLocker lock(&state.mutex);
    state.future = std::move(future);
}

QSslConfiguration TlsTrust::configuration() {
    std::optional<QFuture<QSslConfiguration>> future = currentLoad();
    if (!future) {
        return QSslConfiguration::defaultConfiguration();
    }
    future->waitForFinished();
    return future->result();
}

QCoro::Task<> TlsTrust::ready() {
    std::optional<QFuture<QSslConfiguration>> future = currentLoad();
    if (future && !future->isFinished()) {
        co_await *future;
    }
}

void TlsTrust::finishLoading() {
    loaderPool().waitForDone();
}

bool TlsTrust::isReady() {
    const std::optional<QFuture<QSslConfiguration>> future = currentLoad();
    return !future || future->isFinished();
}

QNetworkReply* TrustingNetworkAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                           QIODevice* outgoingData) {
    if (request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
    // The program's calls set no TLS settings of their own: the request was made with the
    // default of its moment, which may predate the full set of roots.
    QNetworkRequest trusted(request);
    trusted.setSslConfiguration(TlsTrust::configuration());
    return QNetworkAccessManager::createRequest(op, trusted, outgoingData);
}

} // namespace velmora
