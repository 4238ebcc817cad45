#!/bin/sh
# Assembles the Octave package korvane-VERSION.tar.gz in OUTDIR:
#   package/make_package.sh OUTDIR
# Then, in Octave:  pkg install OUTDIR/korvane-VERSION.tar.gz; pkg load korvane
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: make_package.sh OUTDIR}
version=$(sed -n 's/^Version: //p' "$root/package/DESCRIPTION")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkgdir=$stage/korvane
mkdir -p "$pkgdir/src/help" "$pkgdir/src/gateway" "$pkgdir/src/potential" "$pkgdir/src/cluster" \
         "$pkgdir/inst/private" "$pkgdir/doc" "$out"
cp "$root/package/DESCRIPTION" "$root/package/INDEX" "$root/COPYING" "$root/package/pre_install.m" \
   "$pkgdir/"
# korvane_cluster, korvane_assign and the examples, on the path once the
# package is loaded; the iris data for the examples alone.
cp "$root/toolbox/korvane_cluster.m" "$root/toolbox/korvane_assign.m" "$root/examples/korvane_demo.m" \
   "$root/examples/korvane_iris.m" "$pkgdir/inst/"
cp "$root/examples/iris_data.m" "$root/toolbox/private/scaledByBounds.m" "$pkgdir/inst/private/"
# The README and docs/, into the package's doc folder.
cp "$root/README.md" "$root"/docs/*.md "$pkgdir/doc/"
cp "$root/help/korvane_f.m" "$root/help/korvane_fp.m" "$root/help/korvane_potentials.m" \
   "$root/help/korvane_centres.m" "$pkgdir/src/help/"
cp "$root/package/Makefile" "$root/sources.mk" "$pkgdir/src/"
cp "$root"/gateway/*.cpp "$root"/gateway/*.h "$root/gateway/exports.map" "$root/gateway/exports.txt" "$pkgdir/src/gateway/"
cp "$root"/potential/*.cpp "$root"/potential/*.h "$pkgdir/src/potential/"
cp "$root"/cluster/*.cpp "$root"/cluster/*.h "$pkgdir/src/cluster/"
tar -C "$stage" -czf "$out/korvane-$version.tar.gz" korvane
echo "$out/korvane-$version.tar.gz"
