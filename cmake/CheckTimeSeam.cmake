# Fails when code outside app/platform/ reads the time or waits on its own: the clock goes through
# Clock (platform/time/clock.h) and a wait through UiTimers (platform/time/ui_timers.h), so tests
# can move a ManualClock instead of waiting. A single-shot of 0 ms (the next event-loop turn) is
# no wait and stays allowed. Run by the build beside CheckLayers.cmake:
#   cmake -DSOURCE_DIR=<repo> -DSTAMP=<file> -P CheckTimeSeam.cmake
cmake_minimum_required(VERSION 3.25)

set(reads "QElapsedTimer|QDeadlineTimer|QDateTime::current|QDate::current|QTime::current|_clock::now|gettimeofday|clock_gettime|[^a-z_]time\\(nullptr\\)")
set(waits "QTimer::singleShot\\([ \t]*([^0 \t]|0[^,])|sleep_for|sleep_until|QThread::u?m?sleep")

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.cpp)
list(FILTER files EXCLUDE REGEX "^app/platform/")

set(violations)
foreach(file IN LISTS files)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "${reads}|${waits}")
  foreach(line IN LISTS lines)
    # What a comment says is not a read.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${reads}")
      list(APPEND violations "${file}: reads the time directly: ${CMAKE_MATCH_0}")
    elseif(code MATCHES "${waits}")
      list(APPEND violations "${file}: waits outside UiTimers: ${CMAKE_MATCH_0}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "time outside its seam (Clock for a reading, UiTimers for a wait):\n  ${text}")
endif()
file(TOUCH ${STAMP})
