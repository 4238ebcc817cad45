#!/bin/sh
# Runs the modules of the aarch64 cross build under qemu, each loaded and
# called by module_host (tests/windows/module_host.cpp) with the calling
# thread's FPCR rounding to nearest, upward, downward and toward zero:
# korvane_f, korvane_fp and korvane_potentials (threaded); korvane_centres
# (whose labels' interrupt takes seconds under qemu) to nearest.  The
# threaded korvane_f and korvane_fp run natively and under Wine: their
# threads are korvane_potentials' here.
#   check_cross_modules.sh MODULES_DIR "EMULATOR [OPTIONS]" "korvane_f;korvane_fp"
set -u
dir=$1 emulator=$2 modules=$(echo "$3" | tr ';' ' ')
status=0
run() {
    # shellcheck disable=SC2086 # the emulator and its options are words
    $emulator "$dir/module_host" "$@" || status=1
}
for fpcr in 0 0x400000 0x800000 0xc00000; do
    for module in $modules; do
        case $module in korvane_f) max=80 ;; *) max=40 ;; esac
        run "$dir/$module.mex" $max $fpcr
    done
    run "$dir/korvane_potentials.mex" 80 $fpcr
done
run "$dir/korvane_centres.mex" 80 0
exit $status
