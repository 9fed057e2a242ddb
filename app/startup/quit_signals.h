#pragma once
// SIGTERM, SIGINT and SIGHUP end the event loop the orderly way, so that the work written out at
// the end of the run (aboutToQuit) is done for them too. Should the orderly way not end the
// process within kQuitDeadlineSeconds (the event loop stuck), the process ends anyway. Nothing on
// other systems.

namespace velmora::startup {

inline constexpr unsigned kQuitDeadlineSeconds = 15;

void quitOnTerminationSignals();

} // namespace velmora::startup
