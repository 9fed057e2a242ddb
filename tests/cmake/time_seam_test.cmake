# The time scan of the build (cmake/CheckTimeSeam.cmake) over trees of one file each: what it must
# refuse, at which line, and what it must let through.
#   cmake -DSCAN=<CheckTimeSeam.cmake> -DWORK=<empty folder> -P time_seam_test.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/scan_cases.cmake)

# verdict: the line the scan must name, or "allowed".
# A second file of the tree may follow, as its path and its code.
function(seam_case verdict path code)
  set(refusal "${path}:${verdict}: ")
  if(verdict STREQUAL "allowed")
    set(refusal allowed)
  endif()
  if(ARGC GREATER 4)
    scan_case("${refusal}" "${path}" "${code}" "${ARGV3}" "${ARGV4}")
  else()
    scan_case("${refusal}" "${path}" "${code}")
  endif()
endfunction()

# Reads of the time.
seam_case(1 app/services/a.cpp [=[const qint64 now = QDateTime::currentMSecsSinceEpoch();]=])
seam_case(2 app/models/a.h [=[#pragma once
const auto t = std::chrono::steady_clock::now();]=])
seam_case(1 app/services/a.cpp [=[const QUrl url("http://127.0.0.1/"); const auto t = QDateTime::currentDateTimeUtc();]=])
seam_case(1 app/services/a.cpp [=[if (c == '"') { QElapsedTimer t; }]=])
seam_case(3 app/services/a.cpp [=[// QElapsedTimer would read the time
const char* text = "QDateTime::currentDateTime() // not code";
QElapsedTimer t;]=])
seam_case(1 runner/plugins/a.cpp [=[QElapsedTimer started;]=])
seam_case(1 tools/cli/velmora-a.cpp [=[const QDeadlineTimer deadline(5000);]=])
seam_case(allowed app/services/a.cpp [=[// QElapsedTimer is not used here
log("QDateTime::currentDateTime");]=])
seam_case(allowed app/platform/time/a.cpp [=[QElapsedTimer t;]=])
seam_case(allowed runner/plugins/local_socket_single_instance.cpp [=[const QDeadlineTimer deadline(10000);]=])
seam_case(allowed tools/cli/velmora-stream-bench.cpp [=[QElapsedTimer clock;]=])
seam_case(allowed tools/dev-service/node_modules/x/a.h [=[QElapsedTimer t;]=])

# Waits.
seam_case(1 app/services/a.cpp [=[QTimer::singleShot(300, this, [] {});]=])
seam_case(2 app/services/a.cpp [=[void f() {
    QTimer::singleShot(
        300, this, [] {});
}]=])
seam_case(1 app/components/a.cpp [=[t.start(300);]=])
seam_case(1 app/components/a.cpp [=[m_timer->start(250ms);]=])
seam_case(1 app/components/a.cpp [=[m_ticker.setInterval(16);]=])
seam_case(1 app/components/a.cpp [=[m_ticker.setInterval(kTickMs);]=])
seam_case(1 runner/a.cpp [=[std::this_thread::sleep_for(std::chrono::milliseconds(10));]=])
seam_case(1 tools/cli/velmora-a.cpp [=[flush.setInterval(100);]=])
# A timer started with a named delay, and QObject's own timers.
seam_case(1 app/components/a.cpp [=[m_copied.start(kCopiedMs);]=])
seam_case(2 app/components/a.cpp [=[QTimer pause;
pause.start(kRetryPause);]=])
seam_case(1 app/components/a.cpp [=[idle->start(m_deps.idleLimit);]=])
seam_case(1 app/components/a.cpp [=[m_ticker.start(std::chrono::milliseconds(kTickMs));]=])
seam_case(1 app/components/a.cpp [=[parts.timer->start( delayFor(attempt) );]=])
seam_case(1 app/components/a.cpp [=[m_tick = startTimer(16);]=])
seam_case(1 app/components/a.cpp [=[m_tick = startTimer(kTick, Qt::PreciseTimer);]=])
# UiDelay's start takes a named delay: its receiver is declared one here or in the header.
seam_case(1 app/components/a.cpp [=[m_delay.start(kDelay);]=]
          app/components/b.h [=[UiDelay m_delay;]=])
seam_case(allowed app/services/a.cpp [=[QTimer::singleShot(0, this, [] {});
QTimer::singleShot(
    0, this, [] {});
QTimer::singleShot(0ms, this, [] {});
t.start(0);
UiDelay flush(UiTimers::system(), [] {});
flush.start(kFlushEvery);
m_pool.start([] {});
animation->start(QAbstractAnimation::DeleteWhenStopped);
launcher->start(command.program, command.arguments);
timers.start(std::chrono::milliseconds(kDelayMs), [] {});]=])
seam_case(allowed app/components/a.cpp [=[m_copied.start(kCopiedMs);
m_filter.start(m_delays.filter);
m_reconnect.start(m_deps.reconnectDelay(m_attempts));]=]
          app/components/a.h [=[UiDelay m_copied;
UiDelay m_filter;
UiDelay m_reconnect{*m_deps.timers, [this] { open(); }};]=])

scan_cases_report("time scan")
