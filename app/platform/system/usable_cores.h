#pragma once

namespace velmora {

// The cores this process may run on: its CPU affinity (taskset, a container's cpuset), not the
// machine's count. Every pool and every count of helper threads is sized from it.
int usableCores();

} // namespace velmora
