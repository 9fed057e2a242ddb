#include "startup/qt_translations.h"

#include "utils/file_logger.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velmora::startup {

bool installQtTranslations(FileLogger& logger, const QString& folder) {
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
