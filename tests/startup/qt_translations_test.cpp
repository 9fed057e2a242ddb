// Qt's own texts: the file dialog and the standard buttons read Russian once the translator is
// installed; a missing translation is logged and leaves the texts as they were.

#include "startup/qt_translations.h"
#include "utils/file_logger.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

QString logText(const FileLogger& logger) {
    QFile log(logger.logFilePath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

TEST(QtTranslationsTest, QtsOwnTextsReadRussian) {
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(dir + QStringLiteral("/qtbase_ru.qm"))) {
        GTEST_SKIP() << "qt6-translations-l10n is not installed";
    }
    QTemporaryDir logs;
    FileLogger logger;
    logger.initIn(logs.path());
    ASSERT_TRUE(startup::installQtTranslations(logger));
    struct Case {
        const char* context;
        const char* source;
    };
    // The last: a kind of entry of the file dialog's list that the shipped file lacks.
    for (const Case& c : {Case{"QFileDialog", "Open"}, Case{"QPlatformTheme", "Cancel"},
                          Case{"QFileDialog", "File &name:"}, Case{"QAbstractFileIconProvider", "Folder"}}) {
        const QString text = QCoreApplication::translate(c.context, c.source);
        EXPECT_NE(text, QString::fromLatin1(c.source)) << c.context << " " << c.source;
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("[а-яА-Я]")))) << text.toStdString();
    }
    // What Qt formats itself (the dialog's dates and sizes) in the program's locale.
    EXPECT_TRUE(
        QLocale().toString(QDate(2026, 12, 18), QLocale::LongFormat).contains(QStringLiteral("декабря")));
    EXPECT_TRUE(QLocale().formattedDataSize(666).contains(QRegularExpression(QStringLiteral("[а-яА-Я]"))))
        << QLocale().formattedDataSize(666).toStdString();
    EXPECT_FALSE(logText(logger).contains(QStringLiteral("[ERROR]")));
}

TEST(QtTranslationsTest, AMissingTranslationIsLoggedNotFatal) {
    QTemporaryDir logs;
    QTemporaryDir empty;
    FileLogger logger;
    logger.initIn(logs.path());
    EXPECT_FALSE(startup::installQtTranslations(logger, empty.path()));
    const QString text = logText(logger);
    EXPECT_TRUE(text.contains(QStringLiteral("[ERROR] Не удалось загрузить перевод Qt")))
        << text.toStdString();
}

} // namespace
