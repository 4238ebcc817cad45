#!/bin/sh
# Builds the Octave package, installs it into a temporary prefix (which
# must say first what it builds), loads it and calls the functions built;
# their help must come with them, pkg describe must describe the package,
# the docs must be in its doc folder, the iris data private to the
# examples, and the tests and demos in the files of korvane_cluster,
# korvane_assign and the modules must run.  korvane_potentials must
# reference the thread functions; with "threads", the package is built with
# THREADS=1 and its korvane_f must too, and with CXXFLAGS of the user's,
# which every module's compiler must have been given beside the package's
# own (-frecord-gcc-switches keeps the command lines in the modules).
#   check_package.sh SOURCE_DIR "{'korvane_f', 'korvane_fp'}" [threads]
set -eu
root=$1 modules=$2 form=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=$("$root/package/make_package.sh" "$work")
threads=0 flags=
if [ "$form" = threads ]; then
    threads=1 flags='-frecord-gcc-switches -fstack-clash-protection'
fi
HOME=$work octave-cli --no-gui --norc --no-history --quiet --eval "
  setenv ('THREADS', '$threads');
  setenv ('CXXFLAGS', '$flags');
  said = evalc ('pkg (''local_list'', ''$work/list''); pkg (''prefix'', ''$work/share'', ''$work/lib''); pkg (''install'', ''-local'', ''$tarball'');');
  ok = ! isempty (strfind (said, 'compiling its four MEX modules'));
  printf ('pkg install said: %s', said);
  pkg ('local_list', '$work/list');
  pkg ('prefix', '$work/share', '$work/lib');
  pkg ('load', 'korvane');
  addpath ('$root/tests/octave');
  ok = ok && check_built_modules ($modules) == 0;
  ok = ok && ! isempty (strfind (which ('korvane_f'), '$work/lib'));
  described = evalc ('pkg describe -verbose korvane');
  ok = ok && ! isempty (strfind (described, 'korvane_cluster'));
  printf ('%s', described);
  info = pkg ('list', 'korvane');
  licence = fileread (fullfile (info{1}.dir, 'packinfo', 'COPYING'));
  ok = ok && ! isempty (strfind (licence, 'Redistribution and use')) && strcmp (info{1}.license, 'BSD-3-Clause');
  printf ('licence: %s\n', info{1}.license);
  for name = [{'korvane_cluster', 'korvane_assign'}, $modules]
    [passed, count] = test (name{1}, 'quiet');
    printf ('test %s: %d of %d passed\n', name{1}, passed, count);
    ok = ok && count > 0 && passed == count;
    shown = evalc (['demo ', name{1}]);
    printf ('demo %s: %d characters\n', name{1}, numel (shown));
    ok = ok && ! isempty (regexp (shown, 'the highest potential|centres', 'once'));
  endfor
  [passed, count] = test ('korvane_potentials', 'quiet');
  printf ('test korvane_potentials: %d of %d passed\n', passed, count);
  ok = ok && count > 0 && passed == count;
  ok = ok && exist ('korvane_demo', 'file') && exist ('korvane_iris', 'file') && ! exist ('iris_data', 'file');
  docs = fullfile (info{1}.dir, 'doc');
  ok = ok && exist (fullfile (docs, 'clustering.md'), 'file') && exist (fullfile (docs, 'README.md'), 'file');
  printf ('docs in %s: %s\n', docs, strjoin (sort ({dir(fullfile (docs, '*.md')).name}), ' '));
  shown = evalc ('korvane_iris');
  ok = ok && ! isempty (strfind (shown, 'setosa'));
  printf ('package: %s\n', merge (ok, 'installed, loaded and called', 'FAILED'));
  exit (! ok);"
# korvane_potentials computes on threads in either form.
sh "$root/tests/check_threads.sh" some "$(find "$work/lib" -name korvane_potentials.mex)"
if [ "$form" = threads ]; then
    sh "$root/tests/check_threads.sh" some "$(find "$work/lib" -name korvane_f.mex)"
fi
if [ "$form" = threads ]; then
    for module in $(find "$work/lib" -name '*.mex'); do
        switches=$(readelf -p .GCC.command.line "$module" 2>/dev/null || true)
        for flag in -fstack-clash-protection -ffp-contract=off; do
            case $switches in
                *"$flag"*) ;;
                *) echo "FAILED: $(basename "$module") was not compiled with $flag"; exit 1 ;;
            esac
        done
    done
    echo "the user's CXXFLAGS and the package's own reached every module"
fi
