/*
 * Answers questions about a finished run from its stored headers and body. The kind of content
 * comes from the MIME type, which is worked out anew on each call; JSON may also be recognised by
 * the first byte of the body, and isText builds on those answers.
 */
#include "models/api_docs/request_run.h"

namespace velmora {

QString RequestRunError::text() const {
    return kind == Kind::Tls ? QStringLiteral("TLS: ") + message : message;
}

QString RequestRunResult::contentType() const {
    for (const auto& [name, value] : headers.entries()) {
        if (name.toLower() == QLatin1String("content-type")) {
            return value;
        }
    }
    return {};
}

QString RequestRunResult::mimeType() const {
    const QString type = contentType();
    // Without a ";" indexOf gives -1, and left(-1) keeps the whole text. "Text/HTML;
    // charset=utf-8" becomes "text/html".
    return type.left(type.indexOf(QLatin1Char(';'))).trimmed().toLower();
}

bool RequestRunResult::looksLikeJson(const QByteArray& body) {
    for (const char c : body) {
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ') {
            // The first byte that is not blank decides, so the rest of a large body is not
            // scanned. An empty or blank body gives false.
            return c == '{' || c == '[';
        }
    }
    return false;
}

bool RequestRunResult::isJson() const {
    return mimeType().contains(QLatin1String("json")) || looksLikeJson(bodyBytes);
}

bool RequestRunResult::isHtml() const {
    return mimeType().contains(QLatin1String("html"));
}

bool RequestRunResult::isImage() const {
    return mimeType().startsWith(QLatin1String("image/"));
}

bool RequestRunResult::isText() const {
    const QString mime = mimeType();
    // An answer without a content type counts as text.
    return isJson() || isHtml() || mime.startsWith(QLatin1String("text/")) ||
           mime.contains(QLatin1String("xml")) || mime.contains(QLatin1String("javascript")) ||
           mime.contains(QLatin1String("graphql")) || mime.isEmpty();
}

QString RequestRunResult::bodyText() const {
    return QString::fromUtf8(bodyBytes);
}

QString RequestRunResult::sizeLabel() const {
    return sizeLabel(bodyBytes.size());
}

QString RequestRunResult::sizeLabel(qint64 bytes) {
    // 1023 gives "1023 Б", 1536 gives "1.5 КБ" and 1572864 gives "1.50 МБ".
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" Б");
    }
    if (bytes >= 1024 * 1024) {
        return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 2) + QStringLiteral(" МБ");
    }
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" КБ");
}

} // namespace velmora
