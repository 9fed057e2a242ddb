#pragma once
// Qt's own texts (file dialog, standard buttons) in Russian, from the translations Qt ships and
// the few they lack, and the program's locale Russian for what Qt formats (dates, sizes).

#include <QString>

namespace velmora {
class FileLogger;
}

namespace velmora::startup {

// Installs the translator of Qt's own texts on the application and sets the locale; a missing or
// unreadable translation is written to the log and its texts stay in English. Returns true when
// installed.
bool installQtTranslations(FileLogger& logger, const QString& folder = {});

} // namespace velmora::startup
