# The program's Windows resources from one script (velmora.rc.in): icon group 101 from
# assets/images, the version block of the given version and build number, and the manifest.
#   velmora_win32_resources(<target> <version> <build number>)
set(VELMORA_WIN32_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
function(velmora_win32_resources target version build)
  get_filename_component(VELMORA_ICON ${VELMORA_WIN32_RESOURCE_DIR}/../../assets/images/app_icon.ico ABSOLUTE)
  set(VELMORA_MANIFEST ${VELMORA_WIN32_RESOURCE_DIR}/velmora.exe.manifest)
  string(REPLACE "." "," VELMORA_VERSION_COMMAS "${version}.${build}")
  set(VELMORA_VERSION_TEXT "${version}+${build}")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${VELMORA_WIN32_RESOURCE_DIR}/velmora.rc.in ${script} @ONLY)
  target_sources(${target} PRIVATE ${script})
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS "${VELMORA_ICON};${VELMORA_MANIFEST}")
endfunction()
