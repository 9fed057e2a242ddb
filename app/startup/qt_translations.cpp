#include "startup/qt_translations.h"

#include "utils/file_logger.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <utility>

namespace velmora::startup {

namespace {

// Qt's texts that its shipped Russian translation lacks: the file dialog's kinds of entries.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char*, int) const override {
        static const QHash<QByteArray, QString> kinds{
            {"Folder", QStringLiteral("Папка")},    {"File Folder", QStringLiteral("Папка")},
            {"Drive", QStringLiteral("Диск")},      {"Shortcut", QStringLiteral("Ярлык")},
            {"Alias", QStringLiteral("Псевдоним")}, {"Unknown", QStringLiteral("Неизвестно")},
        };
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) {
            return {};
        }
        return kinds.value(QByteArray(source));
    }
    bool isEmpty() const override { return false; }
};

} // namespace

bool installQtTranslations(FileLogger& logger, const QString& folder) {
    // Dates, numbers and the names of file types that Qt formats in the program's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    static bool ownTextsInstalled = false;
    if (!std::exchange(ownTextsInstalled, true)) {
        QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
    }
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // Owned by the application: the texts are looked up for the whole run.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ru"), dir) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        logger.error(QStringLiteral("Не удалось загрузить перевод Qt"),
                     dir + QStringLiteral("/qtbase_ru.qm"));
        return false;
    }
    return true;
}

} // namespace velmora::startup
