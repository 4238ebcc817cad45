#!/bin/sh
# Configures a tree of its own for other test entries (the sanitizers'
# builds) and builds the given targets in it, quietly; its errors are shown.
#   build_tree.sh SOURCE_DIR BUILD_DIR "TARGET;..." [CMAKE_ARGUMENTS...]
set -eu
root=$1 build=$2 targets=$(echo "$3" | tr ';' ' ')
shift 3
log=$build.log
# shellcheck disable=SC2086 # the targets are words
if ! { cmake -S "$root" -B "$build" "$@" && cmake --build "$build" -j "$(nproc)" --target $targets; } >"$log" 2>&1; then
    grep -E 'error|Error' "$log" | head -n 40
    tail -n 20 "$log"
    echo "FAIL: the build in $build (log: $log)"
    exit 1
fi
echo "ok: built $build"
