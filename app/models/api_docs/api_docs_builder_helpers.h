#pragma once
// Free helpers of the builder and its editing dialogs: path placeholders, body-mode labels and the
// badge colour of a field type.

#include <QColor>
#include <QString>

#include <optional>

namespace velmora {

// Trimmed; "/" when empty; "/" put in front when missing.
QString normalizeApiDocsRequestPath(const QString& path);
// "{name}", the name as given.
QString apiDocsPathPlaceholder(const QString& name);
// The normalised path holds the name's placeholder somewhere (a plain substring test).
bool apiDocsPathContainsPlaceholder(const QString& path, const QString& name);
// The normalised path in which a non-empty previous name's placeholder, where it occurs, became
// the new name's. A missing placeholder is never added.
QString resolveApiDocsPathPlaceholder(const QString& newName, const std::optional<QString>& previousName,
                                      const QString& path);
// The normalised path without empty segments and without the segments equal to the name's
// placeholder; "/" when nothing remains.
QString removeApiDocsPathPlaceholder(const QString& path, const QString& name);

// "Без тела" for "none" and for anything outside the six modes.
QString apiDocsBodyModeLabel(const QString& mode);
QColor apiDocsFieldBadgeColor(const QString& type);

} // namespace velmora
