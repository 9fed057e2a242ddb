# Fails when code outside app/platform/async/ starts a thread of its own or hands work to the
# global pool: work off the UI thread goes through runOn (background.h) or the ordered helper
# (ordered_parallel.h), which catch what a thread throws and join every thread they start. Also
# fails on thread_local state outside app/platform/: what a helper needs is handed to it. Reading
# the machine's size (std::thread::hardware_concurrency) is no thread. Run by the build beside
# CheckLayers.cmake:
#   cmake -DSOURCE_DIR=<repo> -DSTAMP=<file> -P CheckThreads.cmake
cmake_minimum_required(VERSION 3.25)

set(space "[ \t]*")
set(starts "std::j?thread([^:]|$)|std::async${space}[(<]|QThread::create${space}[(<]|QtConcurrent::run${space}[(<]|QThreadPool::globalInstance${space}\\(${space}\\)${space}->${space}(try)?[sS]tart${space}\\(")
set(kept "(^|[^A-Za-z0-9_])thread_local([^A-Za-z0-9_]|$)")

# Known offences, each named with its file until it is taken out.
set(pending
  # the documentation readers find the reading's table of repeated texts through the thread
  "app/models/api_docs/api_docs_json_read.cpp|thread_local")

include(${CMAKE_CURRENT_LIST_DIR}/ScannedSources.cmake)
velmora_scanned_sources(files ${SOURCE_DIR})

# True in out when the file's offence of this kind is one still pending.
function(pending_offence file code out)
  set(${out} FALSE PARENT_SCOPE)
  foreach(entry IN LISTS pending)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 path)
    list(GET entry 1 word)
    if(file STREQUAL path AND code MATCHES "${word}")
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

set(violations)
foreach(file IN LISTS files)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "thread|Thread|std::async|QtConcurrent|globalInstance")
  foreach(line IN LISTS lines)
    # What a literal or a comment says starts nothing.
    string(REGEX REPLACE "\"(\\\\.|[^\"\\\\])*\"" "\"\"" code "${line}")
    string(REGEX REPLACE "//.*$" "" code "${code}")
    if(code MATCHES "${starts}" AND NOT file MATCHES "^app/platform/async/")
      pending_offence(${file} "${code}" known)
      if(NOT known)
        list(APPEND violations "${file}: starts a thread of its own: ${code}")
      endif()
    endif()
    if(code MATCHES "${kept}" AND NOT file MATCHES "^app/platform/")
      pending_offence(${file} "${code}" known)
      if(NOT known)
        list(APPEND violations "${file}: keeps thread_local state: ${code}")
      endif()
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "a thread or its state outside platform (use async::runOn or async::inOrder, and hand "
                      "a helper what it needs):\n  ${text}")
endif()
file(TOUCH ${STAMP})
