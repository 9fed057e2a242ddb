# Fails when code of the module, the program or its tools reads the time or waits on its own: the
# clock goes through Clock (platform/time/clock.h) and a wait through UiTimers
# (platform/time/ui_timers.h), so tests can move a ManualClock instead of waiting. A single-shot
# or a timer start of 0 ms (the next event-loop turn) is no wait and stays allowed. Run by the
# build beside CheckLayers.cmake:
#   cmake -DSOURCE_DIR=<repo> -DSTAMP=<file> -P CheckTimeSeam.cmake
cmake_minimum_required(VERSION 3.25)

set(space "[ \t\r\n]")
set(reads "QElapsedTimer|QDeadlineTimer|QDateTime::current|QDate::current|QTime::current|_clock::now|gettimeofday|clock_gettime|[^a-z_]time\\(nullptr\\)")
# A timed wait: a single-shot, a timer started with a number of milliseconds or with a named
# delay (a constant, a member, a call), QObject's own timers, a timer's interval and the sleeps.
# The first argument of a single-shot or a start is taken whole, over line breaks, so that a zero
# can be told from a delay. A start with a named delay is UiDelay's own (ui_timers.h) when its
# receiver is declared a UiDelay in the file or in the header of the same name.
set(name "[A-Za-z_][A-Za-z0-9_]*")
set(named "${name}((::|\\.|->)${name})*(\\([^();]*\\))?")
set(waits "singleShot\\(${space}*[^],;[)]*|(\\.|->)start\\(${space}*[0-9][^],;[)]*|(${name})?(\\.|->)start\\(${space}*${named}${space}*\\)|startTimer\\(|setInterval\\(|sleep_for|sleep_until|QThread::u?m?sleep")
set(no_wait "^(singleShot|\\.start|->start)\\(${space}*0(ms)?${space}*$")
# A start with a name for its one argument, and its receiver.
set(named_start "^(${name})?(\\.|->)start\\(${space}*(${named})${space}*\\)$")
# Qt's own values (an animation's policy, a thread's priority) are no delay.
set(qt_value "^Q[A-Za-z]*::[A-Z][A-Za-z]*$")

# Where reading real time is the job, and nothing else:
set(allowed
  # the seam itself: Clock, UiTimers and the stand-ins of the system under them
  "^app/platform/"
  # the guard waits for another process over a local socket, within its own deadline
  "^runner/plugins/local_socket_single_instance\\.cpp$"
  # times a live stream against the real service: the time taken is what it prints
  "^tools/cli/velmora-stream-bench\\.cpp$")

include(${CMAKE_CURRENT_LIST_DIR}/ScannedSources.cmake)
velmora_scanned_sources(files ${SOURCE_DIR})
foreach(pattern IN LISTS allowed)
  list(FILTER files EXCLUDE REGEX "${pattern}")
endforeach()

# Each place in the code that matches the pattern, with its line, as "<line>|<text>", in order.
function(places code pattern out)
  string(REGEX MATCHALL "${pattern}" hits "${code}")
  set(found)
  set(line 1)
  foreach(hit IN LISTS hits)
    string(FIND "${code}" "${hit}" at)
    string(SUBSTRING "${code}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks count)
    math(EXPR line "${line} + ${count}")
    list(APPEND found "${line}|${hit}")
    # Past the hit, whose own line breaks count too.
    string(REGEX MATCHALL "\n" breaks "${hit}")
    list(LENGTH breaks count)
    math(EXPR line "${line} + ${count}")
    string(LENGTH "${hit}" length)
    math(EXPR next "${at} + ${length}")
    string(SUBSTRING "${code}" ${next} -1 code)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The code of a file without what its literals and comments say; literals go first, so that the
# "//" of an address in a string does not hide the rest of its line. Line breaks stay where they
# were.
function(code_of file out)
  file(READ ${SOURCE_DIR}/${file} code)
  string(REGEX REPLACE "'(\\\\.|[^'\\\\\n])'" "''" code "${code}")
  string(REGEX REPLACE "\"(\\\\.|[^\"\\\\\n])*\"" "\"\"" code "${code}")
  string(REGEX REPLACE "//[^\n]*" "" code "${code}")
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

# The names the file and the header of the same name declare as a UiDelay.
function(ui_delays file code out)
  set(texts "${code}")
  string(REGEX REPLACE "\\.cpp$" ".h" header "${file}")
  if(NOT header STREQUAL file AND EXISTS ${SOURCE_DIR}/${header})
    code_of(${header} header_code)
    string(APPEND texts "\n${header_code}")
  endif()
  string(REGEX MATCHALL "UiDelay${space}+${name}" declared "${texts}")
  set(names)
  foreach(declaration IN LISTS declared)
    string(REGEX REPLACE "^UiDelay${space}+" "" declaration "${declaration}")
    list(APPEND names ${declaration})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

set(violations)
foreach(file IN LISTS files)
  file(READ ${SOURCE_DIR}/${file} code)
  if(NOT code MATCHES "${reads}|${waits}")
    continue()
  endif()
  code_of(${file} code)
  ui_delays(${file} "${code}" delays)
  places("${code}" "${reads}" found)
  foreach(place IN LISTS found)
    string(REGEX MATCH "^([0-9]+)\\|(.*)$" place "${place}")
    list(APPEND violations "${file}:${CMAKE_MATCH_1}: reads the time directly: ${CMAKE_MATCH_2}")
  endforeach()
  places("${code}" "${waits}" found)
  foreach(place IN LISTS found)
    string(REGEX MATCH "^([0-9]+)\\|(.*)$" place "${place}")
    set(line ${CMAKE_MATCH_1})
    set(hit "${CMAKE_MATCH_2}")
    if(hit MATCHES "${no_wait}")
      continue()
    endif()
    if(hit MATCHES "${named_start}")
      set(receiver "${CMAKE_MATCH_1}")
      if(CMAKE_MATCH_3 MATCHES "${qt_value}" OR (receiver AND receiver IN_LIST delays))
        continue()
      endif()
    endif()
    string(REGEX REPLACE "${space}+" " " shown "${hit}")
    list(APPEND violations "${file}:${line}: waits outside UiTimers: ${shown}")
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "time outside its seam (Clock for a reading, UiTimers for a wait):\n  ${text}")
endif()
file(TOUCH ${STAMP})
