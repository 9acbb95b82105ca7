# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake: 64-bit Windows.
set(VT_MINGW_TRIPLET x86_64-w64-mingw32)
set(VT_MINGW_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
