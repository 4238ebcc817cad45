#!/bin/sh
# Valid and refused calls of the modules in Octave under valgrind's
# memcheck.  Only errors and definite leaks with a frame in one of the
# modules count: Octave's own (its allocator, its interpreter) are told
# apart by their stacks, which never pass through a korvane_*.mex.
# Octave unloads the modules before valgrind looks for leaks:
# --keep-debuginfo keeps their names in the stacks of what they allocated,
# so that a block a module never freed is seen as the module's.
#   check_valgrind.sh MODULE_DIR TEST_DIR "{'korvane_f', 'korvane_fp'}"
set -u
dir=$1 tests=$2 modules=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
valgrind --tool=memcheck --leak-check=full --errors-for-leak-kinds=definite --keep-debuginfo=yes \
    --log-file="$work/log" \
    octave-cli --no-gui --norc --no-history --no-window-system --quiet \
    --eval "addpath('$dir'); addpath('$tests'); exit(valgrind_calls($modules))" >"$work/out" 2>&1
status=$?
# A record is the run of lines between two empty ones ("==pid== ").
ours=$(awk '
    /^==[0-9]+== *$/ { if (record ~ /korvane_[a-z]+\.mex/) { print record; n++ } record = ""; next }
    { record = record $0 "\n" }
    END { if (record ~ /korvane_[a-z]+\.mex/) { print record; n++ } exit (n > 0) }' "$work/log")
found=$?
grep -q 'ERROR SUMMARY' "$work/log" || { echo "FAIL: valgrind did not run:"; cat "$work/out"; exit 1; }
if [ $status -ne 0 ]; then
    echo "FAIL: the calls under valgrind failed:"; cat "$work/out"; exit 1
fi
if [ $found -ne 0 ]; then
    echo "FAIL: memcheck found errors in the modules:"; echo "$ours"; exit 1
fi
echo "ok: no memcheck error or definite leak in the modules ($(grep 'ERROR SUMMARY' "$work/log" | sed 's/^==[0-9]*== //') in all, Octave's included)"
