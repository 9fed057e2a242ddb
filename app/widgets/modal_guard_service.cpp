/*
 * Asks the context's overlay host about the key; no host means not open.
 */
#include "widgets/modal_guard_service.h"

namespace velmora {

bool ModalGuardService::isOpen(const QWidget* context, const QString& key) {
    const OverlayHost* host = OverlayHost::of(context);
    return host && host->hasGuardedLayer(key);
}

} // namespace velmora
