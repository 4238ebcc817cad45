#!/bin/sh
# Builds the Octave package, installs it into a temporary prefix, loads it
# and calls the functions built; their help must come with them.
#   check_package.sh SOURCE_DIR "{'korvane_f', 'korvane_fp'}"
set -eu
root=$1 modules=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=$("$root/package/make_package.sh" "$work")
HOME=$work octave-cli --no-gui --norc --no-history --quiet --eval "
  pkg ('local_list', '$work/list');
  pkg ('prefix', '$work/share', '$work/lib');
  pkg ('install', '-local', '$tarball');
  pkg ('load', 'korvane');
  addpath ('$root/tests/octave');
  ok = check_built_modules ($modules) == 0;
  ok = ok && ! isempty (strfind (which ('korvane_f'), '$work/lib'));
  printf ('package: %s\n', merge (ok, 'installed, loaded and called', 'FAILED'));
  exit (! ok);"
