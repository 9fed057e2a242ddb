# The layers of the module (platform <- core <- ui) and the folders of app/ that make them. Each
# layer's library sees only its own headers and those below it: its include root is a folder of
# links to its source folders, so "services/x.h" is simply not found from platform code. A scan
# of the #include lines (CheckLayers.cmake) fails the build when a file reaches a higher layer,
# or when platform or core code, or a test that links only core, includes a Widgets header.
# The same scan keeps the order inside core and ui: each folder has a rank
# (VELMORA_FOLDER_RANKS, lowest first; folders of one rank may include each other), and no file
# includes a folder of a higher rank.
set(VELMORA_PLATFORM_DIRS platform)
set(VELMORA_CORE_DIRS utils models services controllers)
set(VELMORA_UI_DIRS theme layout screens components widgets startup)
# platform <- utils <- models <- services <- controllers <- theme, layout <-
# widgets (the shared kit) <- components (a folder per feature) <- screens, startup.
set(VELMORA_FOLDER_RANKS platform utils models services controllers theme:layout
    widgets components screens:startup)

# Makes <build>/include/<layer>/<dir> a link to app/<dir> for every folder of the layer.
function(velmora_layer_root out layer)
  set(root ${CMAKE_BINARY_DIR}/include/${layer})
  file(MAKE_DIRECTORY ${root})
  foreach(dir IN LISTS ARGN)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/app/${dir} ${root}/${dir} SYMBOLIC)
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()
velmora_layer_root(VELMORA_PLATFORM_ROOT platform ${VELMORA_PLATFORM_DIRS})
velmora_layer_root(VELMORA_CORE_ROOT core ${VELMORA_CORE_DIRS})
velmora_layer_root(VELMORA_UI_ROOT ui ${VELMORA_UI_DIRS})

# The checks run again whenever a source file or a check itself changes; the second one keeps
# reads of the time and waits inside platform/ (CheckTimeSeam.cmake), the third threads inside
# platform/async/ (CheckThreads.cmake).
function(velmora_add_layer_check)
  get_target_property(widgets_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
  list(FILTER widgets_dirs INCLUDE REGEX "/QtWidgets$")
  file(GLOB_RECURSE checked CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/*.h ${CMAKE_SOURCE_DIR}/app/*.cpp
    ${CMAKE_SOURCE_DIR}/tests/*.h ${CMAKE_SOURCE_DIR}/tests/*.cpp
    ${CMAKE_SOURCE_DIR}/tools/cli/*.h ${CMAKE_SOURCE_DIR}/tools/cli/*.cpp
    ${CMAKE_SOURCE_DIR}/runner/*.h ${CMAKE_SOURCE_DIR}/runner/*.cpp)
  list(FILTER checked EXCLUDE REGEX "/node_modules/")
  set(stamp ${CMAKE_BINARY_DIR}/layer-check.stamp)
  set(time_stamp ${CMAKE_BINARY_DIR}/time-seam-check.stamp)
  set(thread_stamp ${CMAKE_BINARY_DIR}/thread-check.stamp)
  list(JOIN VELMORA_PLATFORM_DIRS "," platform_dirs)
  list(JOIN VELMORA_CORE_DIRS "," core_dirs)
  list(JOIN VELMORA_UI_DIRS "," ui_dirs)
  list(JOIN VELMORA_FOLDER_RANKS "," ranks)
  add_custom_command(OUTPUT ${stamp} ${time_stamp} ${thread_stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DWIDGETS_DIR=${widgets_dirs}
            -DPLATFORM_DIRS=${platform_dirs} -DCORE_DIRS=${core_dirs} -DUI_DIRS=${ui_dirs}
            -DRANKS=${ranks} -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DSTAMP=${time_stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckTimeSeam.cmake
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DSTAMP=${thread_stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckThreads.cmake
    DEPENDS ${checked} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake ${CMAKE_SOURCE_DIR}/cmake/CheckTimeSeam.cmake
            ${CMAKE_SOURCE_DIR}/cmake/CheckThreads.cmake ${CMAKE_SOURCE_DIR}/cmake/ScannedSources.cmake
    COMMENT "Checking the layer rule, the time seam and the threads" VERBATIM)
  add_custom_target(velmora_layer_check ALL DEPENDS ${stamp} ${time_stamp} ${thread_stamp})
endfunction()
