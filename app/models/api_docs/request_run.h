#pragma once
// What a run of a documented request reports: its stages as they begin and, at the end, the
// answer or the failure.

#include "models/ordered_string_map.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace velmora {

// A local file that sending the request reads.
struct RequestLocalFile {
    QString path;
    QString fieldName;          // the form-data field; empty for the body file
    std::optional<qint64> size; // none: no such file (a form-data field is then left out)
};

enum class RequestStage { resolving, connecting, handshake, sending, waiting, done, failed };

struct RequestRunError {
    enum class Kind { Socket, Tls, Protocol, Other };
    Kind kind = Kind::Other;
    QString message;

    // The text shown to the user: the message, with "TLS: " in front for a handshake failure.
    QString text() const;
};

class RequestRunResult {
public:
    static constexpr qsizetype kBodyCap = 26'214'400; // 25 MiB

    int statusCode = 0;
    QString reasonPhrase;
    OrderedStringMap headers; // lower-case names in the order they came; repeated values joined by ", "
    QByteArray bodyBytes;     // at most kBodyCap bytes
    std::chrono::microseconds elapsed{0};
    bool truncated = false;

    QString contentType() const;
    QString mimeType() const;
    bool isJson() const;
    bool isHtml() const;
    bool isImage() const;
    bool isText() const;
    QString bodyText() const;
    QString sizeLabel() const;

    // The first byte that is not a tab, line feed, carriage return or blank is "{" or "[".
    static bool looksLikeJson(const QByteArray& body);
    static QString sizeLabel(qint64 bytes);
};

struct RequestRunEvent {
    RequestStage stage = RequestStage::resolving;
    std::optional<QString> detail;
    std::optional<RequestRunResult> result; // the done event only
    std::optional<RequestRunError> error;   // the failed event only
};

} // namespace velmora
