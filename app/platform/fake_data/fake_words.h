/*
 * Declares constant word tables, each a pointer to an array of string views with its length, so a
 * word can be chosen by index wherever the arrays are defined.
 */
#pragma once
// The word lists of the fake-data generator.

#include <QStringView>

namespace velmora::fake_words {

struct List {
    const QStringView* words;
    // Counts words, not characters.
    qsizetype size;
};

extern const List firstNames;
extern const List lastNames;
extern const List namePrefixes;
extern const List nameSuffixes;
extern const List cityPrefixes;
extern const List citySuffixes;
extern const List streetSuffixes;
extern const List companySuffixes;
extern const List jobLevels;
extern const List jobAreas;
extern const List jobRoles;
extern const List loremWords;
extern const List dishes;
extern const List countries;
extern const List currencyCodes;

} // namespace velmora::fake_words
