#!/usr/bin/env bash
# Runs the kernel benchmarks and the module timings; writes the kernel
# figures to BUILD/bench/kernels.json and a plot to BUILD/bench/pairs.svg.
# The threads are timed at 8000, 60000 and 200000 points (about half an hour
# in all, most of it the single-thread calls of 200000 points); pass
# KORVANE_BENCH_SIZES="8000 60000" for a shorter run.
set -euo pipefail
build=${1:?usage: run_benchmarks.sh BUILD_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sizes=${KORVANE_BENCH_SIZES:-8000 60000 200000}
octave=(octave-cli --no-gui --norc --no-history --no-window-system --quiet)
"$build/bench/kernel_bench" --benchmark_min_time=0.5 \
    --benchmark_out="$build/bench/kernels.json" --benchmark_out_format=json
"${octave[@]}" --eval "addpath('$here'); plot_pairs('$build/bench/kernels.json', '$build/bench/pairs.svg')"
echo "plot: $build/bench/pairs.svg"
"${octave[@]}" --eval "addpath('$build/octave'); addpath('$build/bench'); addpath('$here'); time_modules"
# The threaded modules against the default ones, on every CPU and on two,
# and what the machine itself gives on every CPU.
"${octave[@]}" --eval "addpath('$build/octave'); addpath('$here'); time_threads('$build/octave-threads', [$sizes])"
taskset -c 0,1 "${octave[@]}" --eval \
    "addpath('$build/octave'); addpath('$here'); time_threads('$build/octave-threads', [8000 60000])"
"$here/machine_limit.sh" "$build/octave"
