#!/bin/sh
# Configures and builds a tree of its own for other test entries (the
# sanitizers' builds), quietly; its errors are shown.
#   build_tree.sh SOURCE_DIR BUILD_DIR [CMAKE_ARGUMENTS...]
set -eu
root=$1 build=$2
shift 2
log=$build.log
if ! { cmake -S "$root" -B "$build" "$@" && cmake --build "$build" -j "$(nproc)"; } >"$log" 2>&1; then
    grep -E 'error|Error' "$log" | head -n 40
    tail -n 20 "$log"
    echo "FAIL: the build in $build (log: $log)"
    exit 1
fi
echo "ok: built $build"
