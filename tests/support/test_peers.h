#pragma once
// Real peers for client tests, on loopback: a certificate authority and server certificates made
// with the openssl tool at test time, and a process that serves on a port it prints.

#include <QProcess>
#include <QSslCertificate>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace velmora::test {

class TestCertificates {
public:
    // A new authority; false when the openssl tool failed.
    bool create();
    // A server certificate and key signed by the authority, for the given subject names
    // ("DNS:localhost", "IP:127.0.0.1"; none: no such extension); the paths of the PEM files, or
    // empty ones on failure.
    std::pair<QString, QString> server(const QString& name, const QStringList& altNames);

    QString caPath() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QList<QSslCertificate> ca() const;
    QString lastError() const { return m_error; }

private:
    bool openssl(const QStringList& arguments);

    QTemporaryDir m_dir;
    QString m_error;
    int m_issued = 0;
};

// A program that prints "<marker> <port>" (or "<marker><port>") once it listens.
class PortPeer {
public:
    ~PortPeer();
    bool start(const QString& program, const QStringList& arguments, const QString& marker);
    quint16 port() const { return m_port; }
    QString output() const { return m_output; }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_output;
    quint16 m_port = 0;
};

// The Node server of tests/js/runner-peer.js.
bool startNodePeer(PortPeer& peer, const QString& mode, const QString& cert = {}, const QString& key = {});

} // namespace velmora::test
