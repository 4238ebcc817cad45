#!/bin/sh
# What this machine itself gives on all its CPUs: as many independent
# single-thread calls of korvane_f as there are CPUs, each its own Octave
# process, started together, against one of them alone; prints the combined
# speed-up (CPUs x one alone / the slowest together).
#   machine_limit.sh MODULE_DIR [NUM_POINTS NUM_PARAMS]
set -eu
dir=$1 n=${2:-20000} m=${3:-40}
cpus=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
call() {
    octave-cli --no-gui --norc --no-history --no-window-system --quiet --eval "
      addpath('$dir'); rand('seed', 5); x = rand($n, $m); s = 1 + rand($n, $m);
      evalc('a = korvane_f(1, 0, 0, 1, 0);');
      tic; evalc('p = korvane_f($n, x, s, $m, 0);'); printf('%.3f\n', toc);" >"$1"
}
call "$work/alone"
i=0
while [ $i -lt "$cpus" ]; do
    call "$work/together.$i" &
    i=$((i + 1))
done
wait
alone=$(cat "$work/alone")
slowest=$(cat "$work"/together.* | sort -n | tail -n 1)
awk -v cpus="$cpus" -v alone="$alone" -v slowest="$slowest" -v n="$n" -v m="$m" 'BEGIN {
    printf "%d independent single-thread calls of %d x %d: one alone %.3f s, together the slowest %.3f s: %.1fx combined (%.2f per CPU)\n",
           cpus, n, m, alone, slowest, cpus * alone / slowest, alone / slowest }'
