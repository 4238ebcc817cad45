#!/bin/sh
# Cross-builds the unit tests for 64-bit ARM Linux (Debian's
# g++-aarch64-linux-gnu), against SLEEF for arm64 from Debian's packages,
# extracted into a folder of the build's own: apt-get downloads them under
# a private APT configuration that lists arm64, so that neither the host's
# architectures nor its libc change.
# With a folder of mex.h, also the modules and the host that runs them
# (target cross_modules).
#   check_cross_build.sh SOURCE_DIR BUILD_DIR "PROGRAM;..." [MEX_INCLUDE]
set -eu
root=$1 build=$2 programs=$3 mexinclude=${4:-}
sysroot=$build/sysroot
if [ ! -f "$sysroot/usr/include/aarch64-linux-gnu/sleef.h" ]; then
    apt=$build/apt
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/debs" "$sysroot"
    : >"$apt/status"
    cat >"$apt/apt.conf" <<CONF
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
Dir::State::status "$apt/status";
APT::Architecture "arm64";
APT::Architectures { "arm64"; };
CONF
    APT_CONFIG=$apt/apt.conf apt-get update -q >"$apt/update.log" 2>&1 ||
        { echo "FAIL: the arm64 package lists could not be had:"; tail -5 "$apt/update.log"; exit 1; }
    (cd "$apt/debs" && APT_CONFIG=$apt/apt.conf apt-get download -q libsleef3:arm64 libsleef-dev:arm64) \
        >"$apt/download.log" 2>&1 ||
        { echo "FAIL: SLEEF for arm64 could not be had:"; tail -5 "$apt/download.log"; exit 1; }
    for deb in "$apt"/debs/*.deb; do
        dpkg-deb -x "$deb" "$sysroot"
    done
fi
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
      -DKORVANE_AARCH64_SYSROOT="$sysroot" -DSLEEF_INCLUDE_DIR="$sysroot/usr/include/aarch64-linux-gnu" \
      -DSLEEF_LIBRARY="$sysroot/usr/lib/aarch64-linux-gnu/libsleef.so" -DCMAKE_BUILD_TYPE=Release \
      -DKORVANE_UNIT_TESTS="$programs" -DKORVANE_MEX_INCLUDE="$mexinclude" >/dev/null
targets=$(echo "$programs" | tr ';' ' ')
[ -z "$mexinclude" ] || targets="$targets cross_modules"
# shellcheck disable=SC2086 # the targets are words
cmake --build "$build" -j "$(nproc)" --target $targets >/dev/null
echo "ok: built for aarch64 in $build: $targets"
