# The sources the build's scans read (CheckTimeSeam.cmake, CheckThreads.cmake): the module, the
# program and its tools, without the npm packages beside them. Paths relative to root.
function(velmora_scanned_sources out root)
  file(GLOB_RECURSE files RELATIVE ${root}
    ${root}/app/*.h ${root}/app/*.cpp
    ${root}/runner/*.h ${root}/runner/*.cpp
    ${root}/tools/*.h ${root}/tools/*.cpp)
  list(FILTER files EXCLUDE REGEX "/node_modules/")
  set(${out} ${files} PARENT_SCOPE)
endfunction()
