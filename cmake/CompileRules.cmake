# One set of compile rules for every target of the project.
add_library(velmora_compile_rules INTERFACE)
target_compile_options(velmora_compile_rules INTERFACE -Wall -Wextra -Wpedantic)
if(VELMORA_WERROR)
  target_compile_options(velmora_compile_rules INTERFACE -Werror)
endif()
target_compile_definitions(velmora_compile_rules INTERFACE
  QT_NO_URL_CAST_FROM_STRING QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER
  QT_DISABLE_DEPRECATED_BEFORE=0x060400
  VELMORA_VERSION="${PROJECT_VERSION}" VELMORA_BUILD_NUMBER=${VELMORA_BUILD_NUMBER})
if(VELMORA_SANITIZE)
  target_compile_options(velmora_compile_rules INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(velmora_compile_rules INTERFACE -fsanitize=address,undefined)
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
