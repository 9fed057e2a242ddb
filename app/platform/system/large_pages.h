#pragma once

#include <QtGlobal>

namespace velmora {

// Asks the system to back a buffer of many megabytes with large pages where it can. Filled a
// page at a time, such a buffer otherwise takes a fault for every 4 KiB, and on a virtual
// machine those faults are most of what filling it costs. Only advice: where the system has no
// large pages (or on Windows, where they need a privilege) nothing changes.
void adviseLargePages(void* data, qsizetype size);

// For a short-lived tool that builds hundreds of megabytes of small objects: the heap grows by
// reserve at a time and keeps what it grew by, allocations up to the largest the heap may take
// stay in it, and the first reserve is advised as above. Call it first thing in main; with
// another allocator than the system's (a sanitizer's) it changes nothing.
void preferLargeHeapPages(qsizetype reserve);

} // namespace velmora
