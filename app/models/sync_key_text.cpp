/*
 * Cuts the text by position, so "abcdefghij" becomes "abcd efgh ij" and an empty text stays empty.
 */
#include "models/sync_key_text.h"

namespace velmora {

QString syncKeyDisplayForm(const QString& keyText) {
    QString out;
    for (qsizetype i = 0; i < keyText.size(); i += 4) {
        if (i > 0) {
            out.append(u' ');
        }
        out.append(keyText.mid(i, 4));
    }
    return out;
}

} // namespace velmora
