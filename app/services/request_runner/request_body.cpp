// The body of a documented request by its body mode, with the files of the "file" and form-data
// modes read on a worker thread.

#include "models/api_docs/api_docs_clock.h"
#include "platform/async/background.h"
#include "platform/http/http_request_writer.h"
#include "services/request_runner/request_runner_service.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>

#include <new>

namespace velmora {

namespace {

// Outcome of one read. With exists false, bytes and error both stay empty and the caller decides
// what that means: multipart leaves the part out, wholeFile turns it into an error. When error is
// set, bytes must not be used.
struct FileRead {
    QString path;
    bool exists = false; // a regular file
    QByteArray bytes;
    std::optional<QString> error;
};

// Runs on a pool thread, so read problems come back as data in the result. A missing path or a
// directory returns early with exists false and no error.
FileRead readFile(const QString& path) {
    FileRead out;
    out.path = path;
    const QFileInfo info(path);
    out.exists = info.isFile();
    if (!out.exists) {
        return out;
    }
    QFile file(path);
    try {
        if (!file.open(QIODevice::ReadOnly)) {
            out.error = file.errorString();
            return out;
        }
        out.bytes = file.readAll();
        // readAll has no failure result of its own: it returns whatever it got. Without this check
        // a read that broke off half way would be sent as a complete file.
        if (file.error() != QFileDevice::NoError) {
            out.error = file.errorString();
        }
    } catch (const std::bad_alloc&) {
        out.error = QStringLiteral("файл не помещается в память");
    }
    return out;
}

// One job reads the paths in sequence, so entry i of the result belongs to paths[i]; multipart
// relies on that pairing. The list is moved into the job, which therefore needs nothing from the
// caller's frame.
QFuture<QList<FileRead>> startReading(QStringList paths) {
    return async::runOn<QList<FileRead>>(*QThreadPool::globalInstance(), [paths = std::move(paths)] {
        QList<FileRead> files;
        for (const QString& path : paths) {
            files.append(readFile(path));
        }
        return files;
    });
}

QString unreadable(const FileRead& file) {
    return QStringLiteral("Не удалось прочитать файл %1: %2").arg(file.path, file.error.value_or(QString()));
}

// A part header cannot hold a quote or a line break: either would let the value forge parts.
bool fitsPartHeader(const QString& text) {
    return !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r')) &&
           !text.contains(QLatin1Char('\n'));
}

// Cuts at whichever separator comes last, so "docs\a/b.txt" gives "b.txt". With no separator both
// searches return -1 and mid(0) is the whole path.
QString lastSegment(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// Shared by buildBodyBytes and localFilesToRead, so the files listed beforehand are chosen by the
// same rule as the files that get read. A file field with no path yet is skipped.
QList<ApiBodyFieldDefinition> fileFields(const ApiRequestDefinition& request) {
    QList<ApiBodyFieldDefinition> out;
    for (const ApiBodyFieldDefinition& f : request.bodyFields()) {
        if (f.type() == QLatin1String("file") && !f.filePath().isEmpty()) {
            out.append(f);
        }
    }
    return out;
}

// Takes its arguments by value because the coroutine uses them again after it suspends, when
// references to the caller's temporaries would be gone. Text parts come first, then file parts,
// each group in its given order.
QCoro::Task<RequestBodyPayload> multipart(QList<std::pair<QString, QString>> pairs,
                                          QList<ApiBodyFieldDefinition> files) {
    // Text names are checked before reading starts, so a bad one fails without touching the disk.
    // Values need no such check, since they go after the blank line that ends the part header.
    for (const auto& [name, value] : pairs) {
        if (!fitsPartHeader(name)) {
            throw RequestBuildError(
                QStringLiteral("Недопустимый символ в имени поля form-data «%1»").arg(escapeControls(name)));
        }
    }
    QStringList paths;
    for (const ApiBodyFieldDefinition& f : files) {
        paths.append(f.filePath());
    }
    QFuture<QList<FileRead>> reading = startReading(paths);
    const QList<FileRead> read = co_await reading;

    // Made once, because the same bytes must appear before each part, in the closing line and in
    // the returned content type.
    const QByteArray boundary =
        RequestRunnerService::kBoundaryPrefix.toLatin1() + QByteArray::number(apiDocsNowMicros());
    QByteArray body;
    for (const auto& [name, value] : pairs) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name.toUtf8() +
                "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        const FileRead& file = read[i];
        if (!file.exists) {
            continue; // a field whose file is not there is left out
        }
        if (file.error) {
            throw RequestBuildError(unreadable(file));
        }
        const ApiBodyFieldDefinition& f = files[i];
        const QString fileName = lastSegment(f.filePath());
        // Checked only for files that exist and were read, so a skipped field with an unusable
        // name does not fail the request.
        if (!fitsPartHeader(f.name())) {
            throw RequestBuildError(QStringLiteral("Недопустимый символ в имени поля form-data «%1»")
                                        .arg(escapeControls(f.name())));
        }
        if (!fitsPartHeader(fileName)) {
            throw RequestBuildError(QStringLiteral("Недопустимый символ в имени файла поля form-data «%1»")
                                        .arg(escapeControls(f.name())));
        }
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + f.name().toUtf8() +
                "\"; filename=\"" + fileName.toUtf8() +
                "\"\r\nContent-Type: " + RequestRunnerService::mimeForPath(f.filePath()).toLatin1() +
                "\r\n\r\n" + file.bytes + "\r\n";
    }
    // The closing delimiter is the boundary with two more dashes. It is written even when there
    // are no parts, so an empty form is just this line.
    body += "--" + boundary + "--\r\n";
    co_return RequestBodyPayload{body, QStringLiteral("multipart/form-data; boundary=") +
                                           QString::fromLatin1(boundary)};
}

// Unlike a form-data part, a missing file is an error here, because the file is the entire body
// and there would be nothing left to send. The path is held by value as it is needed again after
// the await.
QCoro::Task<RequestBodyPayload> wholeFile(QString path) {
    QFuture<QList<FileRead>> reading = startReading({path});
    const QList<FileRead> read = co_await reading;
    FileRead file = read.front();
    if (!file.exists) {
        file.error = QStringLiteral("нет такого файла");
    }
    if (file.error) {
        throw RequestBuildError(unreadable(file));
    }
    co_return RequestBodyPayload{file.bytes, RequestRunnerService::mimeForPath(path)};
}

} // namespace

// Both arguments are copies so that they survive suspension while files are read. Failures leave
// as RequestBuildError through the await; RequestRun::execute turns them into a failed event. JSON
// and GraphQL text is sent as edited, without checking that it parses.
QCoro::Task<RequestBodyPayload> RequestRunnerService::buildBodyBytes(ApiRequestDefinition request,
                                                                     QString editedText) {
    const QString mode = request.bodyMode();
    if (mode == ApiBodyModes::Json || mode == ApiBodyModes::GraphQl) {
        co_return RequestBodyPayload{editedText.toUtf8(), QStringLiteral("application/json")};
    }
    if (mode == ApiBodyModes::UrlEncoded) {
        OrderedStringMap values;
        // Passing through a map leaves one value per name, so a repeated name is sent once.
        // Form-data receives the pair list itself and keeps repeats.
        for (const auto& [name, value] : parsePairs(editedText)) {
            values.set(name, value);
        }
        QByteArray body;
        for (const auto& [name, value] : values.entries()) {
            // An empty body is a valid test for the first pair, since each pair adds at least the
            // "=".
            if (!body.isEmpty()) {
                body += '&';
            }
            body += UrlEncoding::form(name) + '=' + UrlEncoding::form(value);
        }
        co_return RequestBodyPayload{body, QStringLiteral("application/x-www-form-urlencoded")};
    }
    // Tasks are made before they are awaited: GCC 12 mishandles temporaries of a co_await expression.
    if (mode == ApiBodyModes::FormData) {
        QCoro::Task<RequestBodyPayload> building = multipart(parsePairs(editedText), fileFields(request));
        co_return co_await std::move(building);
    }
    if (mode == ApiBodyModes::File && !request.filePath().isEmpty()) {
        QCoro::Task<RequestBodyPayload> reading = wholeFile(request.filePath());
        co_return co_await std::move(reading);
    }
    // Reached by the remaining modes and by file mode without a path. The content type is unset as
    // well, so execute adds no Content-Type header.
    co_return RequestBodyPayload{};
}

// Looks only at file metadata on the calling thread and opens nothing. An entry with no size marks
// a path that is not a regular file at this moment; the later read checks again by itself.
QList<RequestLocalFile> RequestRunnerService::localFilesToRead(const ApiRequestDefinition& request) {
    QList<RequestLocalFile> out;
    const auto add = [&out](const QString& path, const QString& field) {
        const QFileInfo info(path);
        out.append({path, field, info.isFile() ? std::optional<qint64>(info.size()) : std::nullopt});
    };
    if (request.bodyMode() == ApiBodyModes::File && !request.filePath().isEmpty()) {
        add(request.filePath(), {});
    } else if (request.bodyMode() == ApiBodyModes::FormData) {
        for (const ApiBodyFieldDefinition& f : fileFields(request)) {
            add(f.filePath(), f.name());
        }
    }
    return out;
}

} // namespace velmora
