#pragma once
// The sync key as the user reads it: groups of four joined by one blank (the last group may be
// shorter). Pasting accepts this form as well as the undivided text.

#include <QString>

namespace velmora {

QString syncKeyDisplayForm(const QString& keyText);

} // namespace velmora
