# The thread scan of the build (cmake/CheckThreads.cmake) over trees of one file each: what it must
# refuse and what it must let through.
#   cmake -DSCAN=<CheckThreads.cmake> -DWORK=<empty folder> -P threads_test.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/scan_cases.cmake)

# verdict: "refused" (a thread started), "kept" (thread_local state) or "allowed".
function(thread_case verdict path code)
  if(verdict STREQUAL "allowed")
    scan_case(allowed "${path}" "${code}")
  elseif(verdict STREQUAL "kept")
    scan_case("${path}: keeps thread_local state" "${path}" "${code}")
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
# Work handed to the global pool or to a thread made on the spot, past runOn.
thread_case(refused app/services/a.cpp [=[auto done = std::async(std::launch::async, work);]=])
thread_case(refused app/services/a.cpp [=[auto done = std::async<int>(work);]=])
thread_case(refused app/components/a.cpp [=[QThread* t = QThread::create([] {});]=])
thread_case(refused app/components/a.cpp [=[QThreadPool::globalInstance()->start([cards] {});]=])
thread_case(refused runner/a.cpp [=[QThreadPool::globalInstance() -> tryStart(task);]=])
thread_case(refused app/services/a.cpp [=[const auto f = QtConcurrent::run([] {});]=])
thread_case(allowed app/platform/async/a.cpp [=[QThreadPool::globalInstance()->start(task);
auto f = std::async(work);]=])
thread_case(allowed app/services/a.cpp [=[const int n = QThreadPool::globalInstance()->maxThreadCount();
m_pool.start([] {});
log("std::async(f) and QThread::create are refused");]=])
# State kept per thread.
thread_case(kept app/models/a.cpp [=[thread_local RepeatedText modules;]=])
thread_case(kept app/services/a.cpp [=[static thread_local std::vector<int> names;]=])
thread_case(kept tools/cli/velmora-a.cpp [=[thread_local int depth = 0;]=])
thread_case(allowed app/platform/regex/a.cpp [=[thread_local QHash<QString, int> cache;]=])
thread_case(allowed app/models/a.cpp [=[// nothing thread_local here
int thread_locality = 0;]=])
# A raw thread.
thread_case(allowed app/platform/async/a.h [=[std::vector<std::thread> m_threads;]=])
thread_case(allowed tools/cli/velmora-a.cpp [=[const int helpers = int(std::thread::hardware_concurrency()) - 1;]=])
thread_case(allowed app/services/a.cpp [=[// no std::thread here: async::inOrder joins its own
const auto id = std::this_thread::get_id();]=])
thread_case(allowed tools/dev-service/node_modules/x/a.h [=[std::thread t;]=])

scan_cases_report("thread scan")
