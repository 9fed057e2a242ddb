/*
 * Composes every text from draws on one random source, m_random, which the helpers and methods
 * share. Each draw moves that source on, so the number and order of draws are part of what a seed
 * produces: adding, dropping or moving one changes the texts that follow. pick() chooses from the
 * word lists and lowered() folds case, and the public methods join their results or call one
 * another, as email() does with userName() and domainName(). Several methods store draws in locals
 * first, because C++ does not fix the order in which the operands of + are evaluated.
 */
#include "platform/fake_data/fake_data.h"

#include "platform/fake_data/fake_words.h"

#include <QStringList>

#include <algorithm>

namespace velmora {

namespace {

// The word lists are static texts: a picked word refers to its list instead of being copied.
QString pick(RandomSource& random, const fake_words::List& list) {
    // below() gives an index from 0 to size - 1, but for a size of 0 it also gives 0, so a list
    // must hold at least one word.
    const QStringView word =
        list.words[static_cast<qsizetype>(random.below(static_cast<quint64>(list.size)))];
    // Writing to the result makes QString take its own copy first, so a caller may change a picked
    // word without touching the list.
    return QString::fromRawData(word.data(), word.size());
}

// QString::toLower, without its tables for the ASCII texts most generated ones are.
QString lowered(QString text) {
    const QStringView view(text);
    // One character outside ASCII sends the whole text to Qt, which knows the case rules of other
    // scripts.
    if (!std::all_of(view.begin(), view.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        return text.toLower();
    }
    // With no capitals the text goes back as it came; the writing loop below would force a copy of
    // shared data even if it changed nothing.
    if (std::none_of(view.begin(), view.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; })) {
        return text;
    }
    for (QChar& c : text) {
        if (c >= u'A' && c <= u'Z') {
            // The offset is 32: 'A' is 65 and becomes 97, 'a'.
            c = QChar(static_cast<char16_t>(c.unicode() + (u'a' - u'A')));
        }
    }
    return text;
}

} // namespace

QString FakeData::firstName() {
    return pick(m_random, fake_words::firstNames);
}

QString FakeData::lastName() {
    return pick(m_random, fake_words::lastNames);
}

QString FakeData::fullName() {
    // Of ten equally likely forms, 0 adds a prefix and 1 a suffix, so eight names in ten are
    // plain.
    const quint64 form = m_random.below(10);
    const QString first = firstName();
    const QString name = first + u' ' + lastName();
    if (form == 0) {
        return pick(m_random, fake_words::namePrefixes) + u' ' + name;
    }
    if (form == 1) {
        return name + u' ' + pick(m_random, fake_words::nameSuffixes);
    }
    return name;
}

QString FakeData::userName() {
    static const QChar separators[] = {u'_', u'.', u'-'};
    QString a = firstName();
    QString b = lastName();
    // Both names are drawn before the coin, so the swap changes only their order in the text, not
    // the draws.
    if (m_random.coin()) {
        std::swap(a, b);
    }
    return lowered(a + separators[m_random.below(3)] + b);
}

QString FakeData::domainName() {
    static const QStringView suffixes[] = {u"co.uk", u"com", u"us", u"ca", u"biz", u"info", u"name"};
    const QString last = lowered(lastName());
    const QStringView suffix = suffixes[m_random.below(std::size(suffixes))];
    // Written into one text of the most it can take, then cut to what it took.
    QString name(last.size() + 1 + suffix.size(), Qt::Uninitialized);
    QChar* out = name.data();
    for (const QChar c : last) {
        // Other characters are dropped, not replaced: "o'neil" becomes "oneil".
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-') {
            *out++ = c;
        }
    }
    *out++ = u'.';
    out = std::copy(suffix.begin(), suffix.end(), out);
    // Characters left out above leave an unwritten tail. For "o'neil" and "com" the text starts 10
    // long and 9 are written, so the last one is cut.
    name.truncate(out - name.constData());
    return name;
}

QString FakeData::email() {
    return userName() + u'@' + domainName();
}

QString FakeData::password() {
    QString out;
    out.reserve(10);
    for (int i = 0; i < 10; ++i) {
        // Both ends are included: 33 is '!' and 124 is '|', which gives 92 possible characters.
        out += QChar(static_cast<char16_t>(m_random.between(33, 124)));
    }
    return out;
}

QString FakeData::ipv4() {
    QString out;
    for (int i = 0; i < 4; ++i) {
        out += (i ? QStringLiteral(".") : QString()) + QString::number(m_random.between(0, 254));
    }
    return out;
}

QString FakeData::city() {
    switch (m_random.below(4)) {
    case 0: {
        const QString prefix = pick(m_random, fake_words::cityPrefixes);
        // Drawn before the return expression so that the order stays prefix, name, suffix.
        const QString name = firstName();
        return prefix + u' ' + name + pick(m_random, fake_words::citySuffixes);
    }
    case 1: {
        const QString prefix = pick(m_random, fake_words::cityPrefixes);
        return prefix + u' ' + firstName();
    }
    case 2:
        return firstName() + pick(m_random, fake_words::citySuffixes);
    default:
        return lastName() + pick(m_random, fake_words::citySuffixes);
    }
}

QString FakeData::country() {
    return pick(m_random, fake_words::countries);
}

QString FakeData::streetAddress() {
    const qint64 number = m_random.between(0, 999998);
    const QString who = m_random.coin() ? firstName() : lastName();
    return QString::number(number) + u' ' + who + u' ' + pick(m_random, fake_words::streetSuffixes);
}

// Builds text digit by digit, so leading zeros survive: a zip code can be "00417".
QString FakeData::digits(int count) {
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        out += QChar(static_cast<char16_t>(u'0' + m_random.below(10)));
    }
    return out;
}

QString FakeData::zipCode() {
    const QString head = digits(5);
    return m_random.coin() ? head : head + u'-' + digits(4);
}

QString FakeData::companyName() {
    switch (m_random.below(3)) {
    case 0:
        return lastName() + u' ' + pick(m_random, fake_words::companySuffixes);
    case 1: {
        const QString a = lastName();
        return a + u'-' + lastName();
    }
    default: {
        const QString a = lastName();
        const QString b = lastName();
        return a + QStringLiteral(", ") + b + QStringLiteral(" and ") + lastName();
    }
    }
}

QString FakeData::jobTitle() {
    const QString level = pick(m_random, fake_words::jobLevels);
    const QString area = pick(m_random, fake_words::jobAreas);
    return level + u' ' + area + u' ' + pick(m_random, fake_words::jobRoles);
}

QString FakeData::loremWord() {
    return pick(m_random, fake_words::loremWords);
}

QString FakeData::loremSentence() {
    const auto count = m_random.between(3, 10);
    QString out;
    for (qint64 i = 0; i < count; ++i) {
        QString word = loremWord();
        if (i == 0) {
            // Needs a word of at least one character. The write detaches the word from the static
            // list.
            word[0] = word[0].toUpper();
        } else {
            out += u' ';
        }
        out += word;
    }
    return out + u'.';
}

// A count of zero or less gives an empty text.
QString FakeData::loremSentences(int count) {
    QStringList sentences;
    for (int i = 0; i < count; ++i) {
        sentences.append(loremSentence());
    }
    return sentences.join(u' ');
}

QString FakeData::dish() {
    return pick(m_random, fake_words::dishes);
}

QString FakeData::currencyCode() {
    return pick(m_random, fake_words::currencyCodes);
}

} // namespace velmora
