#pragma once
// Our fake-data generator: English names, places, companies and jobs, Latin placeholder text,
// internet identities, dishes and currency codes, all drawn from its own random source.

#include "platform/fake_data/random_source.h"

#include <QString>

namespace velmora {

class FakeData {
public:
    explicit FakeData(RandomSource random) : m_random(random) {}

    QString firstName();
    QString lastName();
    // First and last name, now and then with a title before or a suffix after.
    QString fullName();
    // First and last name in random order, joined by "_", "." or "-", lower case.
    QString userName();
    // A lower-case last name of [a-z0-9-] and a top-level suffix.
    QString domainName();
    QString email();
    // Ten characters with codes 33 to 124.
    QString password();
    // Four numbers 0-254.
    QString ipv4();
    QString city();
    QString country();
    // A building number 0-999998, a blank and a street name.
    QString streetAddress();
    // "12345" or "12345-6789".
    QString zipCode();
    QString companyName();
    QString jobTitle();
    QString loremWord();
    // Three to ten words, the first capitalised, ending with ".".
    QString loremSentence();
    // Sentences joined by one blank.
    QString loremSentences(int count);
    QString dish();
    QString currencyCode();

    RandomSource& random() { return m_random; }

private:
    QString digits(int count);

    RandomSource m_random;
};

} // namespace velmora
