#pragma once
// The gallery's account and collaboration scenes: key, connection, sessions, collabs,
// collab-details, collab-create, collab-join and collab-confirm.

#include <QString>

namespace velmora {
class OverlayHost;
}

namespace velmora::gallery {

// Opens the scene's dialog over the window; false for a scene of another file.
bool openAccountScene(OverlayHost* host, const QString& scene);

} // namespace velmora::gallery
