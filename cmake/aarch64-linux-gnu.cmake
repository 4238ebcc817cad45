# Cross-building for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu,
# whose C library is libc6-arm64-cross's in /usr/aarch64-linux-gnu.  Other
# arm64 libraries (SLEEF) are looked for in KORVANE_AARCH64_SYSROOT too: a
# folder into which their Debian packages were extracted, so that nothing
# of the host changes (tests/check_cross_build.sh makes one).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu $ENV{KORVANE_AARCH64_SYSROOT} ${KORVANE_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
