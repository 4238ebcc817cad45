#!/bin/sh
# Runs a unit test program, behind whatever runs it here (an emulator,
# Wine, nothing), and passes its status on; where no test of the program
# ran, the entry reports skipped (77) instead of passing on nothing.
#   run_unit_program.sh COMMAND [ARGUMENTS...]
log=$(mktemp)
"$@" >"$log" 2>&1
status=$?
cat "$log"
if [ "$status" -eq 0 ] && grep -q '^\[  PASSED  \] 0 tests' "$log"; then
    echo "skipped: no test of this program runs here"
    status=77
fi
rm -f "$log"
exit "$status"
