#!/bin/sh
# Builds the Octave package, installs it into a temporary prefix, loads it
# and calls both functions; their help must come with them.
set -eu
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=$("$root/package/make_package.sh" "$work")
HOME=$work octave-cli --no-gui --norc --no-history --quiet --eval "
  pkg ('local_list', '$work/list');
  pkg ('prefix', '$work/share', '$work/lib');
  pkg ('install', '-local', '$tarball');
  pkg ('load', 'korvane');
  evalc ('p = korvane_f (2, [0; 1], [1; 2], 1, 0); q = korvane_fp (2, [0; 1], [1; 2], 1, 0);');
  ok = isequal (p, [1 + exp(-16), 1 + exp(-4)]) && isequal (q, p);
  ok = ok && ! isempty (strfind (evalc ('help korvane_f'), 'KORVANE_F  Point potentials'));
  ok = ok && ! isempty (strfind (evalc ('help korvane_fp'), 'KORVANE_FP  Point potentials'));
  ok = ok && ! isempty (strfind (which ('korvane_fp'), '$work/lib'));
  printf ('package: %s\n', merge (ok, 'installed, loaded and called', 'FAILED'));
  exit (! ok);"
