#pragma once
// The gallery's dialog scenes: the kit's form, confirm and progress dialogs.

namespace velmora {
class OverlayHost;
}

namespace velmora::gallery {

// A form with a message under its field, as after a refused submit.
void openFormWithError(OverlayHost* host);
// A form whose submit is running.
void openBusyForm(OverlayHost* host);
void openConfirm(OverlayHost* host);
void openProgress(OverlayHost* host);

} // namespace velmora::gallery
