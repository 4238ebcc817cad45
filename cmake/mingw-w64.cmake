# Cross-building the Windows modules with Debian's mingw-w64; included by
# the toolchain file of each architecture, which sets KORVANE_MINGW_ARCH.
#
# The compiler is the variant with the posix thread model where there is
# one (Debian: ARCH-w64-mingw32-g++-posix, in g++-mingw-w64-ARCH-posix): the
# default win32 model of GCC 12 has no std::thread nor std::mutex, so that
# the modules could not be built with threads.  Its thread library
# (winpthreads) is linked into each module and test.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KORVANE_MINGW_ARCH})
find_program(KORVANE_MINGW_CXX NAMES ${KORVANE_MINGW_ARCH}-w64-mingw32-g++-posix
                                     ${KORVANE_MINGW_ARCH}-w64-mingw32-g++)
set(CMAKE_CXX_COMPILER ${KORVANE_MINGW_CXX})
# C only for GoogleTest's project, in the tests.
find_program(KORVANE_MINGW_CC NAMES ${KORVANE_MINGW_ARCH}-w64-mingw32-gcc-posix
                                    ${KORVANE_MINGW_ARCH}-w64-mingw32-gcc)
set(CMAKE_C_COMPILER ${KORVANE_MINGW_CC})
set(CMAKE_RC_COMPILER ${KORVANE_MINGW_ARCH}-w64-mingw32-windres)
set(KORVANE_DLLTOOL ${KORVANE_MINGW_ARCH}-w64-mingw32-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
