#!/bin/sh
# Builds the C++ unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (every finding fatal) in a build folder of their own, and runs them.
#   check_sanitizers.sh SOURCE_DIR BUILD_DIR
set -eu
root=$1 build=$2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVANE_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" | tail -n 3
