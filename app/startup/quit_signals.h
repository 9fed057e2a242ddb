#pragma once
// SIGTERM, SIGINT and SIGHUP end the event loop the orderly way, so that the work written out at
// the end of the run (aboutToQuit) is done for them too. Nothing on other systems.

namespace velmora::startup {

void quitOnTerminationSignals();

} // namespace velmora::startup
