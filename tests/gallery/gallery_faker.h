#pragma once
// The mock server section of the gallery: an empty project (onboarding), a filled route, the
// running server with log entries, and each of its dialogs.

#include <QString>

class QWidget;

namespace velmora {
class OverlayHost;
}

namespace velmora::gallery {

// scene: faker-onboarding, faker-editor, faker-running, faker-narrow, faker-field, faker-field-object,
// faker-header, faker-group, faker-delete, faker-help, faker-example.
QWidget* buildFaker(OverlayHost* host, const QString& scene);

} // namespace velmora::gallery
