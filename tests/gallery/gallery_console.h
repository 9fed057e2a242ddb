#pragma once
// The console list of the gallery: a controller over stand-in services with live JSON messages,
// one of them pinned; the tree and full-screen scenes also find "error".

class QWidget;

namespace velmora {
class OverlayHost;
}

namespace velmora::gallery {

// variant: "console" (the list), "tree" (a tree folded and opened by the find), "fullscreen".
QWidget* buildConsole(OverlayHost* host, const char* variant);

} // namespace velmora::gallery
