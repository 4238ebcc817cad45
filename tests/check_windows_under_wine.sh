#!/bin/sh
# Runs a program of the Windows cross build under Wine, in the Wine prefix
# the tests share (made by the first that needs it).
#   check_windows_under_wine.sh PREFIX PROGRAM [ARGUMENTS...]
#   check_windows_under_wine.sh PREFIX --modules BUILD_DIR EXT
# With --modules: module_host on korvane_f and korvane_fp, with threads and
# without, and on korvane_potentials (threaded) and korvane_centres, with
# the calling thread's x87 control word at 0x27f and at 0x37f, and its
# MXCSR rounding to nearest (0x1f80) and toward zero (0x7f80); and with the
# two roundings apart, one way and the other: the SSE's upward (0x5f80)
# under the x87's to nearest, and the x87's upward (0xa7f) under the SSE's
# to nearest.
set -u
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all
ready=$prefix.ready
if ! [ -f "$ready" ]; then
    mkdir -p "$prefix"
    # Two tests may start together: one makes the prefix, the others wait
    # until it is made (its files appear while wineboot still runs).
    if mkdir "$prefix.lock" 2>/dev/null; then
        wineboot --init >/dev/null 2>&1
        wineserver -w
        : >"$ready"
        rmdir "$prefix.lock"
    fi
    waited=0
    while ! [ -f "$ready" ] && [ $waited -lt 6000 ]; do sleep 0.1; waited=$((waited + 1)); done
fi
# One wineserver for the prefix, which stays when its last client leaves;
# the test command ends it after the last test under Wine (the entry
# windows_wineserver_end), or it ends 10 minutes after its last client.  A
# server started by wine itself ends 3 seconds after its last client; a
# client of another test that connects just then has its request cut off
# ("wine client error: recvmsg: Connection reset by peer").  With this one
# running, the tests' clients never meet a server that is ending.  (Exit
# status 2: one is running already.)  Its output goes nowhere, so that it
# does not hold the test's.
wineserver -p 600 </dev/null >/dev/null 2>&1
if [ "$1" != --modules ]; then
    exec wine "$@"
fi
build=$2 ext=$3
# x87 control word:MXCSR
environments="0x27f:0x1f80 0x27f:0x7f80 0x37f:0x1f80 0x37f:0x7f80 0x27f:0x5f80 0xa7f:0x1f80"
status=0
# Each run's output goes through a file: the first client of a server
# starts Wine's own background processes (services.exe, winedevice.exe and
# the like), which keep that client's output open for as long as the
# server runs; on the test's own output, the test command would wait for
# them.  (run_unit_program.sh does the same for the unit test programs.)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
host() {
    (cd "$build/windows" && wine module_host.exe "$@") >"$log" 2>&1 || status=1
    cat "$log"
}
for dir in windows windows-threads; do
    for module in korvane_f korvane_fp; do
        case $module in korvane_f) max=80 ;; *) max=40 ;; esac
        for controls in $environments; do
            host "../$dir/$module.$ext" $max ${controls%:*} ${controls#*:}
        done
    done
done
for module in korvane_potentials korvane_centres; do
    for controls in $environments; do
        host "$module.$ext" 80 ${controls%:*} ${controls#*:}
    done
done
exit $status
