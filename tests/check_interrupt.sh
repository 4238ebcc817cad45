#!/bin/sh
# SIGINT ends a running call: a child octave-cli starts a call of minutes;
# once its first progress lines are out, it gets SIGINT and must end within
# a few seconds, without the call returning.  korvane_potentials is called
# on one thread, and its progress line (shown on request) stands for the
# lines; korvane_centres shows none, and gets SIGINT once it has begun.
#   check_interrupt.sh MODULE_DIR MODULE NUM_POINTS
set -u
dir=$1 module=$2 n=$3
settle=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out
if [ "$module" = korvane_potentials ]; then
    call="p = korvane_potentials(x, 1 + x, 'Threads', 1, 'Progress', true);"
    started='[1-9][0-9]*% done'
elif [ "$module" = korvane_centres ]; then
    # Every point a centre of its own: minutes of steps.
    call="disp('the steps begin'); fflush(stdout); c = korvane_centres(sort(x), ones($n, 1), 1e-6, 1.5, 0.5, 0.15, Inf);"
    started='the steps begin'
    settle=1
else
    call="p = $module($n, x, 1 + x, 1, 0);"
    started='^\.\.\.8/'
fi
octave-cli --no-gui --norc --no-history --no-window-system --quiet --eval "
  addpath('$dir');
  x = rand($n, 1);
  $call
  disp('the call returned');" >"$out" 2>&1 &
pid=$!
# Whether the child runs, or has ended and not yet been waited for: asked
# of its start time, not of its id alone.  The shell may wait for it while
# this script sleeps, and then its id is free: with pid_max at 32768 and
# every thread of the other tests taking an id, ids come round within
# seconds here, and a signal to the id alone could reach another test's
# process.
started_at() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f20; }
start_time=$(started_at $pid)
ours() { [ -n "$start_time" ] && [ "$(started_at $pid)" = "$start_time" ]; }
signal() { ours && kill "-$1" $pid 2>/dev/null; }

# Up to 60 s for the first progress lines (Octave starts, the data is made).
waited=0
until grep -q "$started" "$out"; do
    if [ $waited -ge 600 ] || ! ours; then
        signal KILL
        echo "FAIL: $module printed no progress lines:"; head -5 "$out"
        exit 1
    fi
    sleep 0.1; waited=$((waited + 1))
done
sleep $settle
signal INT
start=$(date +%s%N)
# Up to 5 s to end.
waited=0
while ours; do
    if [ $waited -ge 50 ]; then
        signal KILL
        echo "FAIL: $module ran on for 5 s after SIGINT"
        exit 1
    fi
    sleep 0.1; waited=$((waited + 1))
done
wait $pid
ms=$(( ($(date +%s%N) - start) / 1000000 ))
if grep -q 'the call returned' "$out"; then
    echo "FAIL: $module returned its result after SIGINT"
    exit 1
fi
lines=$(grep -c '^\.\.\.' "$out")
# The progress line, cleared when the call ends, is cleared when it stops
# too: its last update is followed by as many spaces.
if [ "$module" = korvane_potentials ]; then
    last=$(tr '\r' '\n' <"$out" | grep -n '% done' | tail -1)
    number=${last%%:*} update=${last#*:}
    after=$(tr '\r' '\n' <"$out" | sed -n "$((number + 1))p")
    if [ -z "$last" ] || [ -n "$(printf '%s' "$after" | tr -d ' ')" ] || [ ${#after} -lt ${#update} ]; then
        echo "FAIL: the progress line was not cleared after SIGINT: \"$update\" then \"$after\""
        exit 1
    fi
fi
echo "ok: $module ($n points) ended ${ms} ms after SIGINT, after $lines of $n progress lines"
tr '\r' '\n' <"$out" | grep '% done' | tail -1
