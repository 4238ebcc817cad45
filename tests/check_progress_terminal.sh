#!/bin/sh
# korvane_potentials' progress line by default ('Progress', 'auto'): shown
# in a terminal (an interactive Octave in tmux), with the share done and,
# from half a second on, the time left; and nothing, no carriage return
# either, in the output of a script redirected to a file.  The call takes
# about 4 s on one thread (Zen 5); the first time left shown is printed
# beside the time the call then had left.
#   check_progress_terminal.sh MODULE_DIR
set -u
dir=$1
call="x = rand(70000, 10); s = 2 + rand(70000, 10); tic; p = korvane_potentials(x, s, 'Threads', 1); took = toc;"
work=$(mktemp -d)
. "$(dirname "$0")/tmux_octave.sh"
trap 'tmux_octave_kill; rm -rf "$work"' EXIT

# A script's output into a file.
octave-cli --no-gui --norc --no-history --no-window-system --quiet --eval \
    "addpath('$dir'); $call disp(took)" >"$work/log" 2>&1
if grep -q "$(printf '\r')" "$work/log" || grep -q '% done' "$work/log"; then
    echo "FAIL: the progress line went into a file:"; head -c 300 "$work/log"; exit 1
fi
echo "ok: nothing of the progress line in a redirected script's output ($(tail -1 "$work/log") s)"

# The same call in a terminal.
tmux_octave_start korvane-progress
send "addpath('$dir'); $call printf('took %.2f\\n', took)"
# The first time left, as soon as it shows.
if ! await '% done, [0-9]*:[0-9][0-9] left' 600; then
    echo "FAIL: no progress line with the time left in a terminal:"; screen | tail -3; exit 1
fi
first=$(screen | grep -o '[0-9]*% done, [0-9]*:[0-9][0-9] left' | head -1)
await '^took ' 600 || { echo "FAIL: the call did not end"; screen | tail -3; exit 1; }
took=$(screen | grep '^took ' | tail -1 | cut -d' ' -f2)
tmux_octave_exit
# The first figure and the time the call had left then (the share done
# tells when it was shown), for the log: a measure, not a check.
echo "$first" | awk -v took="$took" '{
    split($0, a, "%"); real = took * (1 - a[1] / 100);
    printf "ok: in a terminal: \"%s\"; the call had %.1f s left then\n", $0, real }'
