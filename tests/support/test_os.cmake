# The tests' own system calls, for the Qt-free suites on every system.
if(WIN32)
  add_library(vt_test_os STATIC ${CMAKE_CURRENT_LIST_DIR}/test_os_win32.cpp)
else()
  add_library(vt_test_os STATIC ${CMAKE_CURRENT_LIST_DIR}/test_os_posix.cpp)
  target_link_libraries(vt_test_os PUBLIC ${CMAKE_DL_LIBS})
endif()
