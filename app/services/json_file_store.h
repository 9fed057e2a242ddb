#pragma once
// The JSON data files of the application in "<application-support>/data". The disk work runs on
// one background thread, in the order of the calls, so two writes of a file never share its
// temporary file and a read sees every write started before it.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <optional>

namespace velmora {

class JsonFileStore {
public:
    static constexpr const char* kDataFolder = "data";

    // The file's whole text, or nothing when it does not exist or cannot be read.
    static QCoro::Task<std::optional<QString>> read(QString fileName);
    // True when the file now holds the text (written through "<file>.tmp" and renamed over it).
    static QCoro::Task<bool> write(QString fileName, QString text);

    struct FileText {
        QString text;
        QByteArray bytes; // as on the disk
        bool validUtf8 = true;
    };
    static QCoro::Task<std::optional<FileText>> readText(QString fileName);
    static QCoro::Task<bool> writeUtf8(QString fileName, QByteArray utf8);

    // Keeps the given bytes of a file that could not be read beside it, before anything may
    // overwrite it. True when the copy exists.
    static QCoro::Task<bool> keepUnreadableCopy(QString fileName, QByteArray bytes);

    // The application-support directory: the standard one, or the one a test or a check set.
    static QString baseDirectory();
    static void setBaseDirectory(std::optional<QString> directory);

    // Blocks until the disk work already asked for is done (at the end of the run).
    static void finishPendingWork();

    // Files written since the start (benchmarks and tests count disk writes with it).
    static int writeCount();

private:
    static QFuture<std::optional<FileText>> startRead(const QString& base, const QString& fileName);
    static QFuture<bool> startWrite(const QString& base, const QString& fileName, const QByteArray& utf8);
    static QFuture<bool> startKeepCopy(const QString& base, const QString& fileName, const QByteArray& bytes);
    // "<base>/data", created when missing; nothing when it cannot be had. Runs on the disk thread.
    static std::optional<QString> directory(const QString& base);
};

} // namespace velmora
