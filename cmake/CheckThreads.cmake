# Fails when code outside app/platform/async/ starts a thread of its own: work off the UI thread
# goes through runOn (background.h) or the ordered helper (ordered_parallel.h), which catch what a
# thread throws and join every thread they start. Reading the machine's size
# (std::thread::hardware_concurrency) is no thread. Run by the build beside CheckLayers.cmake:
#   cmake -DSOURCE_DIR=<repo> -DSTAMP=<file> -P CheckThreads.cmake
cmake_minimum_required(VERSION 3.25)

set(starts "std::j?thread([^:]|$)")

include(${CMAKE_CURRENT_LIST_DIR}/ScannedSources.cmake)
velmora_scanned_sources(files ${SOURCE_DIR})
list(FILTER files EXCLUDE REGEX "^app/platform/async/")

set(violations)
foreach(file IN LISTS files)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "std::j?thread")
  foreach(line IN LISTS lines)
    # What a comment says starts nothing.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "${starts}")
      list(APPEND violations "${file}: starts a thread of its own: ${code}")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "a raw thread outside platform/async (use async::runOn or async::inOrder):\n  ${text}")
endif()
file(TOUCH ${STAMP})
