#!/usr/bin/env bash
# Runs the kernel benchmarks and the module timings; writes the kernel
# figures to BUILD/bench/kernels.json and a plot to BUILD/bench/pairs.svg.
set -euo pipefail
build=${1:?usage: run_benchmarks.sh BUILD_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$build/bench/kernel_bench" --benchmark_min_time=0.5 \
    --benchmark_out="$build/bench/kernels.json" --benchmark_out_format=json
python3 "$here/plot_pairs.py" "$build/bench/kernels.json" "$build/bench/pairs.svg"
octave-cli --no-gui --norc --no-history --no-window-system --quiet --eval \
    "addpath('$build/octave'); addpath('$build/bench'); addpath('$here'); time_modules"
