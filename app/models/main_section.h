#pragma once
// The three sections of the main screen, in their order on the screen; stored by name.

#include <QString>

#include <array>
#include <optional>

namespace velmora {

enum class MainSection { logs, apiDocs, faker };

inline constexpr std::array<MainSection, 3> kMainSections{MainSection::logs, MainSection::apiDocs,
                                                          MainSection::faker};

// "logs", "apiDocs", "faker".
QString mainSectionName(MainSection section);
// The section of a stored name; none for any other text.
std::optional<MainSection> mainSectionFromName(const QString& name);

} // namespace velmora
