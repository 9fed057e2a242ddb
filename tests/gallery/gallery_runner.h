#pragma once
// The gallery's request scenes: the payload dialog with the files a send reads, and the runner
// dialog after a run against a loopback peer of the gallery's own (JSON, HTML, image, failure).

class QObject;
class QTcpServer;

namespace velmora {
class OverlayHost;
class RequestRunnerService;
namespace plugins {
class FileDialogs;
}
} // namespace velmora

namespace velmora::gallery {

// payload, runner-json, runner-html, runner-preview, runner-text, runner-json-long,
// runner-image, runner-failure, runner-progress
bool isRunnerScene(const char* scene);
void openRunnerScene(OverlayHost* host, const char* scene);

// What the gallery's sends use: one runner, file dialogs that are always cancelled, and a
// loopback peer that answers every request with the JSON of the runner-json scene.
const RequestRunnerService& galleryRunner();
plugins::FileDialogs& galleryFileDialogs();
QTcpServer* startGalleryPeer(QObject* parent);

} // namespace velmora::gallery
