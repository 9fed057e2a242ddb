#pragma once
// What a test puts in place of a file the program reads: FIFOs, sockets, links to devices and
// files far larger than any the program takes, made without writing their bytes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmora::test {

inline void makeFifo(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

inline void makeLink(const QString& target, const QString& path) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
}

// A bound socket stays in the folder after its descriptor is closed.
inline void makeSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// A file of the size whose bytes are never written.
inline void makeSparse(const QString& path, qint64 size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
}

inline int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The kinds of thing that stand in for a start-up file, each made at the path.
struct SpecialFile {
    const char* name;
    std::function<void(const QString& path)> make;
};

inline std::vector<SpecialFile> specialFiles(qint64 oversize) {
    return {
        {"FIFO", [](const QString& p) { makeFifo(p); }},
        {"link to /dev/zero", [](const QString& p) { makeLink(QStringLiteral("/dev/zero"), p); }},
        {"link to a FIFO",
         [](const QString& p) {
             makeFifo(p + QStringLiteral("-fifo"));
             makeLink(p + QStringLiteral("-fifo"), p);
         }},
        {"socket", [](const QString& p) { makeSocket(p); }},
        {"oversized file", [oversize](const QString& p) { makeSparse(p, oversize); }},
    };
}

// What was moved aside in the folder as "<name>.unreadable-*" (FIFOs and links included).
inline QStringList keptAside(const QString& folder, const QString& name) {
    return QDir(folder).entryList({name + QStringLiteral(".unreadable-*")},
                                  QDir::AllEntries | QDir::System | QDir::Hidden);
}

} // namespace velmora::test
