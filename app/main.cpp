// The application module's entry point.

#include "platform/plugins/module_host.h"
#include "startup/startup.h"

extern "C" __attribute__((visibility("default"))) int velmora_module_main(velmora::ModuleHost* host) {
    return velmora::startup::start(host);
}
