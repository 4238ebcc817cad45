#!/bin/sh
# Builds the Octave package, installs it into a temporary prefix, loads it
# and calls the functions built; their help must come with them.  With
# "threads", the package is built with THREADS=1 and its korvane_f must
# reference the thread functions.
#   check_package.sh SOURCE_DIR "{'korvane_f', 'korvane_fp'}" [threads]
set -eu
root=$1 modules=$2 form=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=$("$root/package/make_package.sh" "$work")
threads=0
[ "$form" = threads ] && threads=1
HOME=$work octave-cli --no-gui --norc --no-history --quiet --eval "
  setenv ('THREADS', '$threads');
  pkg ('local_list', '$work/list');
  pkg ('prefix', '$work/share', '$work/lib');
  pkg ('install', '-local', '$tarball');
  pkg ('load', 'korvane');
  addpath ('$root/tests/octave');
  ok = check_built_modules ($modules) == 0;
  ok = ok && ! isempty (strfind (which ('korvane_f'), '$work/lib'));
  printf ('package: %s\n', merge (ok, 'installed, loaded and called', 'FAILED'));
  exit (! ok);"
if [ "$form" = threads ]; then
    sh "$root/tests/check_threads.sh" some "$(find "$work/lib" -name korvane_f.mex)"
fi
