#!/bin/sh
# Builds the C++ unit tests with sanitizers (every finding fatal) in a build
# folder of their own and runs them, or those whose names match PATTERN;
# fails when any of them fails.
#   check_sanitizers.sh address|thread SOURCE_DIR BUILD_DIR [PATTERN]
#   address: AddressSanitizer, LeakSanitizer and UBSan; thread: ThreadSanitizer
set -eu
kind=$1 root=$2 build=$3 pattern=${4:-}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVANE_SANITIZE="$kind" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
log=$build/sanitized.log
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" ${pattern:+-R "$pattern"} \
    >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    # What the sanitizers found, and which tests failed.
    grep -E '^(==[0-9]+==|WARNING: ThreadSanitizer|SUMMARY:)|Failed|\*\*\*' "$log" | head -n 60
    tail -n 20 "$log"
    echo "FAIL: $kind-sanitized unit tests (log: $log)"
    exit 1
fi
tail -n 3 "$log"
