#!/usr/bin/env bash
# Runs the kernel benchmarks and the module timings; writes the kernel
# figures to BUILD/bench/kernels.json and a plot to BUILD/bench/pairs.svg.
set -euo pipefail
build=${1:?usage: run_benchmarks.sh BUILD_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
octave=(octave-cli --no-gui --norc --no-history --no-window-system --quiet)
"$build/bench/kernel_bench" --benchmark_min_time=0.5 \
    --benchmark_out="$build/bench/kernels.json" --benchmark_out_format=json
"${octave[@]}" --eval "addpath('$here'); plot_pairs('$build/bench/kernels.json', '$build/bench/pairs.svg')"
echo "plot: $build/bench/pairs.svg"
"${octave[@]}" --eval "addpath('$build/octave'); addpath('$build/bench'); addpath('$here'); time_modules"
# The threaded modules against the default ones, on every CPU and on two.
"${octave[@]}" --eval "addpath('$build/octave'); addpath('$here'); time_threads('$build/octave-threads')"
taskset -c 0,1 "${octave[@]}" --eval \
    "addpath('$build/octave'); addpath('$here'); time_threads('$build/octave-threads', false)"
