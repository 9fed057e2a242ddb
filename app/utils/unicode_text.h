#pragma once
// Trimming by the Unicode white-space set. QString::trimmed() misses U+FEFF and counts some
// separators that user texts never treat as blanks, so texts of our formats go through these.

#include <QString>
#include <QStringView>

namespace velmora {

bool isUnicodeSpace(char16_t c);
QString trimUnicode(QStringView text);
// The same, sharing the text itself when there is nothing to trim.
QString trimUnicode(const QString& text);
QStringView trimUnicodeView(QStringView text);
QStringView trimUnicodeStart(QStringView text);
bool isUnicodeBlank(QStringView text);

} // namespace velmora
