# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake: 32-bit Windows, where
# every driver entry point is __stdcall.
set(VT_MINGW_TRIPLET i686-w64-mingw32)
set(VT_MINGW_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
