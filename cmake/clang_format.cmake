# Runs clang-format over the project's C and C++ sources: MODE=check changes
# nothing and fails on the first file that differs from .clang-format,
# MODE=apply rewrites them. The sources are found when the target runs, so a
# new file needs no new configure.
#   cmake -DCLANG_FORMAT=clang-format -DROOT=<source dir> -DMODE=check|apply -P clang_format.cmake
# Every top-level folder is searched, so a new room cannot be left out; build
# trees (build*, a package's obj-*), the packaging's own folders and hidden
# ones are not sources.
file(GLOB children LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
set(sources)
foreach(dir IN LISTS children)
  if(NOT IS_DIRECTORY "${ROOT}/${dir}" OR dir MATCHES "^(build.*|obj-.*|Testing|debian|\\..*)$")
    continue()
  endif()
  file(GLOB_RECURSE found "${ROOT}/${dir}/*.cpp" "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.c")
  list(APPEND sources ${found})
endforeach()
list(SORT sources)
list(LENGTH sources count)
if(MODE STREQUAL "apply")
  set(args -i)
  set(done formatted)
else()
  set(args --dry-run -Werror)
  set(done checked)
endif()
execute_process(COMMAND "${CLANG_FORMAT}" ${args} ${sources} WORKING_DIRECTORY "${ROOT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "clang-format: ${count} sources, some not formatted as .clang-format says "
                      "(cmake --build <build dir> --target format applies it)")
endif()
message(STATUS "clang-format: ${count} sources ${done}")
