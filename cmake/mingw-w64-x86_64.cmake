# Windows, 64-bit (x86-64), with mingw-w64.
set(KORVANE_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
