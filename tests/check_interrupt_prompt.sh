#!/bin/sh
# Ctrl-C at Octave's interactive prompt, driven through tmux: the running
# call stops, the prompt comes back, the result is not assigned, and a
# variable set before the call keeps its value.
#   check_interrupt_prompt.sh MODULE_DIR MODULE
set -u
dir=$1 module=$2
session=korvane-interrupt-$$
tmux -L "$session" new-session -d -s "$session" -x 200 -y 50 \
    "octave-cli --no-gui --norc --no-history --quiet" || { echo "FAIL: tmux"; exit 1; }
trap 'tmux -L "$session" kill-server 2>/dev/null' EXIT
# Types a line; a ';' that ends an argument would end tmux's command, so
# the line is typed without it and the ';' typed on its own, escaped.
send() {
    tmux -L "$session" send-keys -t "$session" -l "${1%;}"
    case $1 in *\;) tmux -L "$session" send-keys -t "$session" '\;' ;; esac
    tmux -L "$session" send-keys -t "$session" Enter
}
screen() { tmux -L "$session" capture-pane -t "$session" -p; }
# Wait up to $2 tenths of a second for the screen to show $1.
await() {
    waited=0
    until screen | grep -q "$1"; do
        [ $waited -ge "$2" ] && return 1
        sleep 0.1; waited=$((waited + 1))
    done
}
await 'octave:1>' 300 || { echo "FAIL: no Octave prompt"; screen; exit 1; }
send "addpath('$dir'); before = 42;"
send "p = $module(200000, rand(200000, 1), 1 + rand(200000, 1), 1, 0);"
await '^\.\.\.[0-9]*/200000\.\.\.$' 600 || { echo "FAIL: no progress lines"; screen; exit 1; }
tmux -L "$session" send-keys -t "$session" C-c
send "printf('after: %d %d\\n', exist('p', 'var'), before)"
if await 'after: 0 42' 50; then
    echo "ok: $module stopped at the prompt; p not assigned, before kept"
    # Octave ends of itself: killed with its terminal, it would save its
    # variables into octave-workspace in the folder it runs in.
    send "exit"
    waited=0
    while tmux -L "$session" has-session -t "$session" 2>/dev/null && [ $waited -lt 50 ]; do
        sleep 0.1; waited=$((waited + 1))
    done
else
    echo "FAIL: after C-c the prompt did not come back with p unassigned and before kept:"
    screen | grep -v '^\.\.\.' | tail -5
    exit 1
fi
