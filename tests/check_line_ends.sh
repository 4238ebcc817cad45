#!/bin/sh
# The refusal texts that end in a line end show only the message in Octave;
# the range text, which has none, shows Octave's "called from" trace under
# it.  Each wrong call is made, with no try, from a function of its own.
#   check_line_ends.sh MODULE_DIR MODULE...
set -u
dir=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/wrong_call.m" <<'M'
function wrong_call(module, which)
  f = str2func(module);
  switch which
    case 'inputs'
      p = f(1, 2, 3, 4);
    case 'outputs'
      f(1, 2, 3, 1, 5);
    case 'kind'
      p = f(1, 2, 3, int8(1), 5);
    case 'elements'
      p = f(2, 2, 3, 1, 5);
    case 'range'
      p = f(0, 2, 3, 1, 5);
  end
end
M
failures=0
for module in "$@"; do
    # {which, text, whether the trace follows}
    while IFS='|' read -r which text trace; do
        octave-cli --no-gui --norc --no-history --no-window-system --quiet \
            --eval "addpath('$dir'); addpath('$work'); wrong_call('$module', '$which')" \
            >/dev/null 2>"$work/err"
        if ! grep -qxF "error: $module: $text" "$work/err"; then
            echo "FAIL: $module $which: stderr does not hold the message: $(cat "$work/err")"
            failures=$((failures + 1))
        elif grep -q 'called from' "$work/err"; then
            [ "$trace" = yes ] || { echo "FAIL: $module $which: a trace follows the message"; failures=$((failures + 1)); }
        else
            [ "$trace" = no ] || { echo "FAIL: $module $which: no trace follows the range text"; failures=$((failures + 1)); }
        fi
    done <<'CASES'
inputs|Korvane...: Five input arguments required.|no
outputs|Korvane...: One output argument required.|no
kind|Korvane...: False input arguments.|no
elements|Korvane...: Inputs 'data' and 'scales' need numPoints*numParams elements.|no
range|Inputs 'numPoints' or 'numParams' out of range.|yes
CASES
done
[ $failures -eq 0 ] && echo "ok: the line ends of all refusal texts: $*"
[ $failures -eq 0 ]
