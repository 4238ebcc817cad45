# Windows, 32-bit (i686), with mingw-w64.
set(KORVANE_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
