#pragma once
// The gallery's request scenes: the payload dialog with the files a send reads, and the runner
// dialog after a run against a loopback peer of the gallery's own (JSON, HTML, image, failure).

namespace velmora {
class OverlayHost;
}

namespace velmora::gallery {

// payload, runner-json, runner-html, runner-preview, runner-text, runner-json-long,
// runner-image, runner-failure, runner-progress
bool isRunnerScene(const char* scene);
void openRunnerScene(OverlayHost* host, const char* scene);

} // namespace velmora::gallery
