/*
 * Converts sections to their stored names and back, with the reverse lookup comparing against the
 * forward one so that each name is spelled once.
 */
#include "models/main_section.h"

namespace velmora {

QString mainSectionName(MainSection section) {
    switch (section) {
    case MainSection::logs:
        return QStringLiteral("logs");
    case MainSection::apiDocs:
        return QStringLiteral("apiDocs");
    case MainSection::faker:
        return QStringLiteral("faker");
    }
    return QString();
}

std::optional<MainSection> mainSectionFromName(const QString& name) {
    for (MainSection s : kMainSections) {
        // The match is exact: "Logs" gives none.
        if (mainSectionName(s) == name) {
            return s;
        }
    }
    return std::nullopt;
}

} // namespace velmora
