#!/usr/bin/env bash
# Sets up, builds and runs korvane on Debian (12 or later).
#
#   scripts/run.sh demo    build both modules and run the two examples in Octave
#   scripts/run.sh test    build and run every test (C++ and Octave, under CTest)
#   scripts/run.sh bench   build and run the benchmarks
#
# Installs what is missing with apt-get when run as root; otherwise says
# what to install.  The build goes to ./build (KORVANE_BUILD_DIR overrides).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KORVANE_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)
octave_run=(octave-cli --no-gui --norc --no-history --no-window-system --quiet)

packages=(g++ make cmake octave liboctave-dev libsleef-dev libgtest-dev)
# The examples draw with gnuplot and read Fisher's iris data from Octave's
# statistics package.
example_packages=(gnuplot-nox fonts-freefont-otf octave-statistics)
# The tests also check the modules on the iris data, spread a call over
# processes with Octave's parallel package, cross-build the
# Windows modules, inspect them and run them under Wine (64- and 32-bit: the
# latter needs the i386 architecture), run the modules under valgrind,
# drive an interactive Octave through tmux and run the unit tests on an
# emulated x86 CPU without AVX2 and, cross-built, on an emulated 64-bit ARM
# CPU (qemu; SLEEF for arm64 is extracted into the build, not installed).
test_packages=(octave-statistics octave-parallel g++-mingw-w64-x86-64 g++-mingw-w64-i686 icoutils valgrind tmux
               qemu-user-static wine wine64 wine32:i386 g++-aarch64-linux-gnu)

usage() {
    sed -n '2,9s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
    exit 2
}

install_missing() {
    local wanted=("$@") missing=() p
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "note: not a Debian system; make sure these (or your platform's equivalents) are installed: ${wanted[*]}" >&2
        return 0
    fi
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "korvane needs these Debian packages, which are not installed:" >&2
        echo "    ${missing[*]}" >&2
        echo "Install them as root, then run this command again:" >&2
        echo "    sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    for p in "${missing[@]}"; do
        arch=${p##*:}
        if [ "$arch" != "$p" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch" &&
           [ "$arch" != "$(dpkg --print-architecture)" ]; then
            # apt keeps libc6 of both architectures at one version: it may
            # bring the host's up to the release's current one.
            echo "Adding the $arch architecture for $p"
            dpkg --add-architecture "$arch"
        fi
    done
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The data sets python3-sklearn ships as files (iris, wine, breast cancer,
# digits), for the clustering tests: taken out of the package into the
# build, not installed (it would bring SciPy along).  Without them those
# tests are skipped.
fetch_real_sets() {
    local dir=$build/sklearn-data work
    [ -f "$dir/wine_data.csv" ] && return 0
    command -v apt-get >/dev/null 2>&1 || return 0
    work=$(mktemp -d)
    if (cd "$work" && apt-get download -q python3-sklearn >/dev/null 2>&1) &&
       dpkg -x "$work"/python3-sklearn_*.deb "$work/root"; then
        mkdir -p "$dir"
        cp "$work"/root/usr/lib/python3/dist-packages/sklearn/datasets/data/*.csv* "$dir/"
    else
        echo "note: python3-sklearn could not be downloaded: the tests on its data sets are skipped" >&2
    fi
    rm -rf "$work"
}

configure_and_build() {
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$build" -j "$jobs"
}

case "${1:-}" in
    demo)
        install_missing "${packages[@]}" "${example_packages[@]}"
        configure_and_build
        "${octave_run[@]}" --eval "addpath('$build/octave'); addpath('$root/examples'); korvane_demo(4000, '$build/korvane_demo.png'); disp(''); korvane_iris"
        ;;
    test)
        install_missing "${packages[@]}" "${test_packages[@]}"
        configure_and_build
        fetch_real_sets
        ctest --test-dir "$build" --output-on-failure -j "$jobs"
        ;;
    bench)
        install_missing "${packages[@]}" libbenchmark-dev gnuplot-nox fonts-freefont-otf
        configure_and_build -DKORVANE_BENCHMARKS=ON
        "$root/bench/run_benchmarks.sh" "$build"
        ;;
    *)
        usage
        ;;
esac
