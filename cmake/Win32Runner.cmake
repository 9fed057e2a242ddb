# The Windows runner layer (runner/win32/) as a cross build of its own with mingw-w64, and its
# tests run under wine on a virtual X display (label win32). Skipped where the cross compiler is
# missing; scripts/bootstrap installs it and wine.
find_program(VELMORA_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT VELMORA_MINGW_CXX)
  message(STATUS "win32: x86_64-w64-mingw32-g++-posix not found; the Windows runner layer is not built")
  return()
endif()

include(ExternalProject)
set(VELMORA_WIN32_JOBS 2 CACHE STRING "Parallel jobs of the Windows cross build")
set(VELMORA_WIN32_DIR ${CMAKE_BINARY_DIR}/win32)
ExternalProject_Add(velmora_win32
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/runner/win32
  PREFIX ${VELMORA_WIN32_DIR}
  BINARY_DIR ${VELMORA_WIN32_DIR}/build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_C_COMPILER_LAUNCHER=${CCACHE_PROGRAM}
    -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM}
    -DVELMORA_WERROR=${VELMORA_WERROR}
    -DVELMORA_VERSION=${PROJECT_VERSION}
    -DVELMORA_BUILD_NUMBER=${VELMORA_BUILD_NUMBER}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${VELMORA_WIN32_JOBS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

find_program(VELMORA_WINE64 wine64 PATHS /usr/lib/wine)
find_program(VELMORA_XVFB_RUN xvfb-run)
if(NOT VELMORA_WINE64 OR NOT VELMORA_XVFB_RUN)
  message(STATUS "win32: wine64 or xvfb-run not found; the Windows runner layer is built but not tested")
  return()
endif()
# The prefix lives in the build folder; its first start is set up once by a fixture.
set(win32_test_env WINEPREFIX=${VELMORA_WIN32_DIR}/wineprefix WINE64=${VELMORA_WINE64})
set(win32_run ${CMAKE_SOURCE_DIR}/tests/win32/wine-run.sh)
add_test(NAME win32_wineprefix COMMAND ${win32_run} init)
set_tests_properties(win32_wineprefix PROPERTIES
  FIXTURES_SETUP win32_wine LABELS win32 TIMEOUT 300 ENVIRONMENT "${win32_test_env}")
add_test(NAME win32_runner COMMAND ${win32_run} run ${VELMORA_WIN32_DIR}/build/bin/velmora_win32_tests.exe)
set_tests_properties(win32_runner PROPERTIES
  FIXTURES_REQUIRED win32_wine LABELS win32 TIMEOUT 300 ENVIRONMENT "${win32_test_env}")
