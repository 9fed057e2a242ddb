// Trimming by the Unicode white space of JavaScript's trim().

#include "utils/unicode_text.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A text is trimmed alike as a view and as a text of its own; one with nothing to trim is the
// same text, not a copy of it.
TEST(UnicodeText, TrimmingATextKeepsItWhenNothingIsTrimmed) {
    struct Case {
        QString text;
        QString trimmed;
    };
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("in between stays"), QStringLiteral("in between stays")},
        {QStringLiteral(" lead"), QStringLiteral("lead")},
        {QStringLiteral("trail\t\n"), QStringLiteral("trail")},
        {QString(QChar(0x00A0)) + QStringLiteral("nbsp") + QChar(0x3000), QStringLiteral("nbsp")},
        {QStringLiteral("x") + QChar(0xFEFF), QStringLiteral("x")},
        {QString(QChar(0x2000)) + QChar(0x200A), QString()},
        {QStringLiteral("   "), QString()},
        {QString(QChar(0x200B)) + QStringLiteral("zero width is no space"),
         QString(QChar(0x200B)) + QStringLiteral("zero width is no space")},
    };
    for (const Case& c : cases) {
        // Made at run time, so that sharing shows (a literal's data is shared anyway).
        const QString text = QString(c.text.constData(), c.text.size());
        const QString trimmed = trimUnicode(text);
        EXPECT_EQ(trimmed, c.trimmed) << text.toStdString();
        EXPECT_EQ(trimmed, trimUnicode(QStringView(text))) << text.toStdString();
        if (trimmed.size() == text.size() && !text.isEmpty()) {
            EXPECT_EQ(trimmed.constData(), text.constData()) << text.toStdString();
        }
    }
}

} // namespace
