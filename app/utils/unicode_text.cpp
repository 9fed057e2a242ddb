/*
 * Trims text from both ends or from the start by a fixed set of blank code units, which
 * isUnicodeSpace decides for all the functions here. The view variants cut without copying, so
 * their result lives only as long as the text they were given.
 */
#include "utils/unicode_text.h"

namespace velmora {

bool isUnicodeSpace(char16_t c) {
    switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        // The range takes in U+2000 to U+200A; the zero-width space U+200B stays outside and is
        // kept as text.
        return c >= 0x2000 && c <= 0x200A;
    }
}

QStringView trimUnicodeView(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isUnicodeSpace(text[begin].unicode())) {
        ++begin;
    }
    // The bound is begin, not zero: a text of blanks alone has begin at its end already, and the
    // result is empty.
    while (end > begin && isUnicodeSpace(text[end - 1].unicode())) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

QStringView trimUnicodeStart(QStringView text) {
    qsizetype begin = 0;
    while (begin < text.size() && isUnicodeSpace(text[begin].unicode())) {
        ++begin;
    }
    return text.sliced(begin);
}

QString trimUnicode(QStringView text) {
    return trimUnicodeView(text).toString();
}

QString trimUnicode(const QString& text) {
    const QStringView trimmed = trimUnicodeView(text);
    // Trimming only removes units, so an equal size means that nothing was cut.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

bool isUnicodeBlank(QStringView text) {
    return trimUnicodeView(text).isEmpty();
}

} // namespace velmora
