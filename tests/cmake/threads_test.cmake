# The thread scan of the build (cmake/CheckThreads.cmake) over trees of one file each: what it must
# refuse and what it must let through.
#   cmake -DSCAN=<CheckThreads.cmake> -DWORK=<empty folder> -P threads_test.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/scan_cases.cmake)

# verdict: "refused" or "allowed".
function(thread_case verdict path code)
  if(verdict STREQUAL "allowed")
    scan_case(allowed "${path}" "${code}")
  else()
    scan_case("${path}: starts a thread of its own" "${path}" "${code}")
  endif()
endfunction()

thread_case(refused app/services/a.cpp [=[std::vector<std::thread> readers;]=])
thread_case(refused app/models/a.h [=[#pragma once
inline void run() { std::thread([] {}).detach(); }]=])
thread_case(refused app/services/a.cpp [=[std::jthread reader(read);]=])
thread_case(refused runner/a.cpp [=[std::thread t(work);]=])
thread_case(refused tools/cli/velmora-a.cpp [=[std::thread
    writer(write);]=])
thread_case(allowed app/platform/async/a.h [=[std::vector<std::thread> m_threads;]=])
thread_case(allowed tools/cli/velmora-a.cpp [=[const int helpers = int(std::thread::hardware_concurrency()) - 1;]=])
thread_case(allowed app/services/a.cpp [=[// no std::thread here: async::inOrder joins its own
const auto id = std::this_thread::get_id();]=])
thread_case(allowed tools/dev-service/node_modules/x/a.h [=[std::thread t;]=])

scan_cases_report("thread scan")
