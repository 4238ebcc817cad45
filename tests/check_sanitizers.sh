#!/bin/sh
# Builds C++ unit tests with sanitizers (every finding fatal) in a build
# folder of their own, at -O1, and runs them; fails when any of them fails.
# korvane_fp's kernel tests hold every computation that korvane_f's do.
#   check_sanitizers.sh address|thread SOURCE_DIR BUILD_DIR "EXECUTABLE;..."
#   address: AddressSanitizer, LeakSanitizer and UBSan; thread: ThreadSanitizer
set -eu
kind=$1 root=$2 build=$3 executables=$4
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
      -DKORVANE_SANITIZE="$kind" -DKORVANE_UNIT_TESTS="$executables" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
log=$build/sanitized.log
status=0
# ThreadSanitizer makes the tests some ten times slower: the largest shapes,
# whose workers share out their blocks as the smaller ones do, run in the
# other builds only.
skip=
[ "$kind" = thread ] && skip=1000Points
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" ${skip:+-E "$skip"} \
    >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    # What the sanitizers found, and which tests failed.
    grep -E '^(==[0-9]+==|WARNING: ThreadSanitizer|SUMMARY:)|Failed|\*\*\*' "$log" | head -n 60
    tail -n 20 "$log"
    echo "FAIL: $kind-sanitized unit tests (log: $log)"
    exit 1
fi
tail -n 3 "$log"
