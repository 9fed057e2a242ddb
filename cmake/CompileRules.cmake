# One set of compile rules for every target of the project.
add_library(velmora_compile_rules INTERFACE)
target_compile_options(velmora_compile_rules INTERFACE -Wall -Wextra -Wpedantic -Wshadow
  -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor)
if(VELMORA_WERROR)
  target_compile_options(velmora_compile_rules INTERFACE -Werror)
endif()
target_compile_definitions(velmora_compile_rules INTERFACE
  QT_NO_URL_CAST_FROM_STRING QT_NO_CAST_FROM_BYTEARRAY QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_BEFORE=0x060400
  VELMORA_VERSION="${PROJECT_VERSION}" VELMORA_BUILD_NUMBER=${VELMORA_BUILD_NUMBER})
# The program's own code (not its tests and benchmarks) also says the encoding of every text:
# no QString from a bare const char*.
add_library(velmora_program_rules INTERFACE)
target_compile_definitions(velmora_program_rules INTERFACE QT_NO_CAST_FROM_ASCII)
if(VELMORA_SANITIZE)
  target_compile_options(velmora_compile_rules INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(velmora_compile_rules INTERFACE -fsanitize=address,undefined)
  # Sanitized programs are linked at a fixed address: as position-independent executables they
  # carry a relocation for every instrumented global, a third of each test program's size.
  target_link_options(velmora_compile_rules INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# lld links the big test programs several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VELMORA_HAVE_LLD)
if(VELMORA_HAVE_LLD)
  target_link_options(velmora_compile_rules INTERFACE -fuse-ld=lld)
endif()

# Collects the sources of a folder tree, headers included so that moc sees them.
function(velmora_collect out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Precompiled headers: the heavy library headers that almost every file includes are parsed once
# per library instead of once per file. Each list stays within its layer (no Widgets below ui).
option(VELMORA_PCH "Precompile the common library headers" ON)
set(VELMORA_PCH_CORE
  <QByteArray> <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QCoro/QCoroTask>
  <nlohmann/json.hpp> <chrono> <functional> <memory> <optional> <stdexcept> <string> <vector>)
set(VELMORA_PCH_UI ${VELMORA_PCH_CORE} <QHBoxLayout> <QLabel> <QPainter> <QVBoxLayout> <QWidget>)
function(velmora_precompile target)
  if(VELMORA_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
# A target with the same compile flags as one that has its headers precompiled uses those.
function(velmora_reuse_precompiled target from)
  if(VELMORA_PCH)
    target_precompile_headers(${target} REUSE_FROM ${from})
  endif()
endfunction()
