#pragma once
// The gallery's scenes of Qt's own parts under the theme: the file dialog and drop-down pop-ups.

class QString;

namespace velmora {
class OverlayHost;
}

namespace velmora::gallery {

// "file-dialog", "popup-method", "popup-body", "popup-long": opens it; false for other scenes.
bool openNativeScene(OverlayHost* host, const QString& which);

} // namespace velmora::gallery
