# An interactive Octave in a terminal of its own, driven through tmux, for
# the tests that need a person's terminal (sourced by them).  Sets
# $session; the caller's EXIT trap should call tmux_octave_kill.
#   tmux_octave_start NAME   starts it and waits for the prompt
#   send LINE                types LINE and Enter
#   screen                   what the terminal shows
#   await PATTERN TENTHS     waits up to TENTHS tenths of a second for it
#   tmux_octave_exit         exits Octave and waits for it to end
session=
tmux_octave_start() {
    session=$1-$$
    tmux -L "$session" new-session -d -s "$session" -x 200 -y 50 \
        "octave-cli --no-gui --norc --no-history --quiet" || { echo "FAIL: tmux"; exit 1; }
    await 'octave:1>' 300 || { echo "FAIL: no Octave prompt"; screen; exit 1; }
}
tmux_octave_kill() {
    [ -z "$session" ] || tmux -L "$session" kill-server 2>/dev/null
}
# Types a line; a ';' that ends an argument would end tmux's command, so
# the line is typed without it and the ';' typed on its own, escaped.
send() {
    tmux -L "$session" send-keys -t "$session" -l "${1%;}"
    case $1 in *\;) tmux -L "$session" send-keys -t "$session" '\;' ;; esac
    tmux -L "$session" send-keys -t "$session" Enter
}
screen() { tmux -L "$session" capture-pane -t "$session" -p; }
await() {
    waited=0
    until screen | grep -q "$1"; do
        [ $waited -ge "$2" ] && return 1
        sleep 0.1; waited=$((waited + 1))
    done
}
# Octave ends of itself: killed with its terminal, it would save its
# variables into octave-workspace in the folder it runs in.
tmux_octave_exit() {
    send "exit"
    waited=0
    while tmux -L "$session" has-session -t "$session" 2>/dev/null && [ $waited -lt 50 ]; do
        sleep 0.1; waited=$((waited + 1))
    done
}
