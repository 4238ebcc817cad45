#!/bin/sh
# Ctrl-C at Octave's interactive prompt, driven through tmux: the running
# call stops, the prompt comes back, the result is not assigned, and a
# variable set before the call keeps its value.
#   check_interrupt_prompt.sh MODULE_DIR MODULE
set -u
dir=$1 module=$2
. "$(dirname "$0")/tmux_octave.sh"
trap tmux_octave_kill EXIT
tmux_octave_start korvane-interrupt
send "addpath('$dir'); before = 42;"
send "p = $module(200000, rand(200000, 1), 1 + rand(200000, 1), 1, 0);"
await '^\.\.\.[0-9]*/200000\.\.\.$' 600 || { echo "FAIL: no progress lines"; screen; exit 1; }
tmux -L "$session" send-keys -t "$session" C-c
send "printf('after: %d %d\\n', exist('p', 'var'), before)"
if await 'after: 0 42' 50; then
    echo "ok: $module stopped at the prompt; p not assigned, before kept"
    tmux_octave_exit
else
    echo "FAIL: after C-c the prompt did not come back with p unassigned and before kept:"
    screen | grep -v '^\.\.\.' | tail -5
    exit 1
fi
