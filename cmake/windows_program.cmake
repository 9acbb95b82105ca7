# vt_windows_program(TARGET DESCRIPTION): on Windows, a program's version
# resource (the project's version) and application manifest: the UTF-8 code
# page for every "A" call and the C library, paths beyond MAX_PATH, no
# elevation. Elsewhere nothing.
function(vt_windows_program target description)
  if(NOT WIN32)
    return()
  endif()
  # "2.05" is 2,5,0,0 for the resource and 2.5.0.0 for the manifest.
  math(EXPR major "${PROJECT_VERSION_MAJOR} + 0")
  math(EXPR minor "${PROJECT_VERSION_MINOR} + 0")
  set(VT_PROGRAM ${target})
  set(VT_PROGRAM_DESCRIPTION "${description}")
  set(VT_RC_VERSION "${major},${minor},0,0")
  set(VT_MANIFEST_VERSION "${major}.${minor}.0.0")
  set(dir ${CMAKE_SOURCE_DIR}/packaging/windows)
  configure_file(${dir}/program.manifest.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest @ONLY)
  configure_file(${dir}/program.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
endfunction()
