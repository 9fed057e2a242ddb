/*
 * Makes throwaway TLS certificates with the openssl tool and starts the server processes that
 * tests connect to. Every openssl command runs in one temporary folder, so create() has to succeed
 * before server(), which signs with the ca.pem and ca.key left there. A peer picks its own port,
 * and start() learns it by searching the process output for the marker.
 */
#include "support/test_peers.h"

#include "support/event_loop.h"

#include <QFile>
#include <QRegularExpression>

namespace velmora::test {

bool TestCertificates::openssl(const QStringList& arguments) {
    QProcess p;
    p.setWorkingDirectory(m_dir.path());
    p.start(QStringLiteral("openssl"), arguments);
    // Running past 30 seconds counts as failure, like a nonzero exit. A later success leaves
    // m_error as it was.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        m_error = QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    return true;
}

bool TestCertificates::create() {
    return m_dir.isValid() &&
           openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Velmora Test Root",
                    "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign"});
}

std::pair<QString, QString> TestCertificates::server(const QString& name, const QStringList& altNames) {
    // Several certificates may carry the same name.
    const QString stem = name + QLatin1Char('-') + QString::number(++m_issued);
    const QString ext = stem + QStringLiteral(".ext");
    QFile f(m_dir.filePath(ext));
    if (!f.open(QIODevice::WriteOnly)) {
        return {};
    }
    f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n" +
            (altNames.isEmpty() ? QByteArray()
                                : "subjectAltName=" + altNames.join(QLatin1Char(',')).toLatin1() + "\n"));
    // Closing flushes the buffered text, which openssl reads from disk as a separate process.
    f.close();
    const QString key = stem + QStringLiteral(".key");
    const QString csr = stem + QStringLiteral(".csr");
    const QString pem = stem + QStringLiteral(".pem");
    // The first command makes the key and the signing request, the second has the authority sign
    // it; a failed first step skips the second.
    if (!openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                  key, "-out", csr, "-subj", "/CN=" + name}) ||
        !openssl({"x509", "-req", "-in", csr, "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                  pem, "-days", "2", "-extfile", ext})) {
        return {};
    }
    return {m_dir.filePath(pem), m_dir.filePath(key)};
}

QList<QSslCertificate> TestCertificates::ca() const {
    return QSslCertificate::fromPath(caPath());
}

PortPeer::~PortPeer() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool PortPeer::start(const QString& program, const QStringList& arguments, const QString& marker) {
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(5000)) {
        return false;
    }
    // The marker is matched literally; with "port", both "port 8080" and "port8080" capture 8080.
    const QRegularExpression listening(QRegularExpression::escape(marker) + QStringLiteral(" ?(\\d+)"));
    waitUntil(
        [&] {
            // Output is accumulated because the marker and its number may arrive in separate
            // reads.
            m_output += QString::fromUtf8(m_process->readAll());
            const auto m = listening.match(m_output);
            if (m.hasMatch()) {
                m_port = static_cast<quint16>(m.captured(1).toUInt());
            }
            // An exited process ends the wait early, with the port still 0, so start() reports
            // failure without using up the 15 seconds.
            return m_port != 0 || m_process->state() == QProcess::NotRunning;
        },
        std::chrono::seconds(15));
    return m_port != 0;
}

bool startNodePeer(PortPeer& peer, const QString& mode, const QString& cert, const QString& key) {
    QStringList args{QStringLiteral(VELMORA_SOURCE_DIR "/tests/js/runner-peer.js"), mode};
    // The key is passed only along with a certificate.
    if (!cert.isEmpty()) {
        args << cert << key;
    }
    return peer.start(QStringLiteral("node"), args, QStringLiteral("port"));
}

} // namespace velmora::test
