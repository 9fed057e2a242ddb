#pragma once
// The gallery's scenes of the cloud sync dialogs, the cloud projects list and the key setup, each
// dialog put into one of its states without a service behind it.

#include <QString>

namespace velmora {
class OverlayHost;
}

namespace velmora::gallery {

// The scene names it knows, for the help text.
QString cloudSceneNames();
// Opens the scene; false when the name is not one of them.
bool openCloudScene(OverlayHost* host, const QString& scene);

} // namespace velmora::gallery
