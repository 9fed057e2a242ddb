#pragma once
// The gallery's scenes of the documentation builder's editing dialogs: empty, filled, refused
// and nested ("docs-..." scene names).

class QString;

namespace velmora {
class OverlayHost;
}

namespace velmora::gallery {

// Opens the scene's dialog; false when the name is no such scene.
bool openApiDocsDialogScene(OverlayHost* host, const QString& scene);

} // namespace velmora::gallery
