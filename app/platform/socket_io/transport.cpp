/*
 * Strips a failure text in two passes: whole addresses first, then secrets left elsewhere, both
 * raw and percent-encoded.
 */
#include "platform/socket_io/transport.h"

namespace velmora::sio {

QString redactedReason(QString text, const QList<QByteArray>& secrets) {
    // Network layers quote the whole request address ("Error transferring http://...?token=...").
    qsizetype at = 0;
    while ((at = text.indexOf(QLatin1String("://"), at)) >= 0) {
        qsizetype start = at;
        while (start > 0 && (text[start - 1].isLetterOrNumber() || text[start - 1] == QLatin1Char('+'))) {
            --start;
        }
        qsizetype end = at + 3;
        while (end < text.size() && !text[end].isSpace()) {
            ++end;
        }
        text.replace(start, end - start, QStringLiteral("<адрес>"));
        // Resumes inside the replacement, which holds no "://", so each round moves on and the
        // loop ends.
        at = start + 1;
    }
    for (const QByteArray& secret : secrets) {
        // Replacing a very short value such as "1" would garble ordinary words and numbers.
        if (secret.size() >= 4) {
            text.replace(QString::fromUtf8(secret), QStringLiteral("***"));
            text.replace(QString::fromLatin1(secret.toPercentEncoding()), QStringLiteral("***"));
        }
    }
    return text;
}

} // namespace velmora::sio
