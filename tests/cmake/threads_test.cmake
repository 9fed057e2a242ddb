# The thread scan of the build (cmake/CheckThreads.cmake) over trees of one file each: what it must
# refuse and what it must let through.
#   cmake -DSCAN=<CheckThreads.cmake> -DWORK=<empty folder> -P threads_test.cmake
cmake_minimum_required(VERSION 3.25)

set_property(GLOBAL PROPERTY cases 0)
set_property(GLOBAL PROPERTY failures)

# verdict: "refused" or "allowed".
function(thread_case verdict path code)
  get_property(n GLOBAL PROPERTY cases)
  math(EXPR n "${n} + 1")
  set_property(GLOBAL PROPERTY cases ${n})
  set(tree ${WORK}/case-${n})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${path} "${code}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DSTAMP=${tree}/stamp -P ${SCAN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\n" "\\n" shown "${code}")
  if(verdict STREQUAL "allowed")
    if(NOT rc EQUAL 0)
      set_property(GLOBAL APPEND PROPERTY failures "refused but allowed: ${path}: ${shown}\n${err}")
    endif()
  elseif(rc EQUAL 0)
    set_property(GLOBAL APPEND PROPERTY failures "let through: ${path}: ${shown}")
  elseif(NOT err MATCHES "${path}: starts a thread of its own")
    set_property(GLOBAL APPEND PROPERTY failures "refused, not naming the file: ${path}: ${shown}\n${err}")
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

get_property(n GLOBAL PROPERTY cases)
get_property(failures GLOBAL PROPERTY failures)
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "the thread scan got cases wrong:\n${text}")
endif()
message(STATUS "the thread scan: ${n} cases right")
