#pragma once
// Qt's own texts (file dialog, standard buttons) in Russian, from the translations Qt ships.

#include <QString>

namespace velmora {
class FileLogger;
}

namespace velmora::startup {

// Installs the translator of Qt's own texts on the application; a missing or unreadable
// translation is written to the log and the texts stay in English. Returns true when installed.
bool installQtTranslations(FileLogger& logger, const QString& folder = {});

} // namespace velmora::startup
