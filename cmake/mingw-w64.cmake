# Cross build for Windows with Debian's mingw-w64, included by the per-target
# toolchain files (VT_MINGW_TRIPLET set first). The posix thread model gives
# std::thread and std::mutex; everything links statically, so the programs
# need no compiler runtime DLLs beside them (only the driver library).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VT_MINGW_PROCESSOR})
set(CMAKE_C_COMPILER ${VT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VT_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Tests and the programs they start run under Wine (scripts/wine-run.sh: a
# private prefix in the build tree, no window system, no prompts).
if(VT_MINGW_PROCESSOR STREQUAL "X86")
  set(vt_wine_names wine wine64)
else()
  set(vt_wine_names wine64 wine)
endif()
find_program(VT_WINE NAMES ${vt_wine_names} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ${VT_WINE} ${CMAKE_BINARY_DIR}/wine)
endif()
