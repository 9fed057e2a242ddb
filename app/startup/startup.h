#pragma once

#include "platform/plugins/module_host.h"

namespace velmora::startup {

// Sets the module's start-up going on the event loop; returns 0 when it was started.
int start(ModuleHost* host);

} // namespace velmora::startup
