#!/bin/sh
# Cross-builds the modules for Windows with mingw-w64 (korvane_f and
# korvane_fp with threads and without), and the programs of the Windows
# tests (tests/windows), as docs/building.md says, and inspects the DLLs:
# exactly one export,
# mexFunction; the host's DLLs (and SLEEF's, for korvane_fp only) as
# imports; the string table, US English, with 100 "MATLAB R11 native" and
# 101 "not inlined"; every source compiled with -Wa,-muse-unaligned-vector-move.
#   check_windows_build.sh SOURCE_DIR BUILD_DIR x86_64|i686 MEX_INCLUDE SLEEF_HEADER "PROGRAM;..."
set -eu
root=$1 build=$2 arch=$3 mexinclude=$4 sleefheader=$5 programs=$6
objdump=$arch-w64-mingw32-objdump
case $arch in x86_64) ext=mexw64 ;; *) ext=mexw32 ;; esac

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" \
      -DKORVANE_MEX_INCLUDE="$mexinclude" -DKORVANE_SLEEF_HEADER="$sleefheader" \
      -DCMAKE_BUILD_TYPE=Release -DKORVANE_UNIT_TESTS="$programs" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -d ' \n'; }
# A string table block holds 16 strings, each a 16-bit length and UTF-16
# text; block 7 holds ids 96 .. 111.
empty=0000
expected_block="$empty$empty$empty$empty"
expected_block="${expected_block}1100$(utf16 'MATLAB R11 native')"
expected_block="${expected_block}0b00$(utf16 'not inlined')"
expected_block="$expected_block$(printf '0000%.0s' 1 2 3 4 5 6 7 8 9 10)"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
for dll in "$build"/windows/korvane_f.$ext "$build"/windows/korvane_fp.$ext \
           "$build"/windows/korvane_potentials.$ext "$build"/windows/korvane_centres.$ext \
           "$build"/windows-threads/korvane_f.$ext "$build"/windows-threads/korvane_fp.$ext; do
    before=$failures
    module=$(basename "$dll" ".$ext")
    [ -f "$dll" ] || { fail "$dll was not built"; continue; }
    exports=$($objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n '2,$s/^.*\] //p')
    [ "$exports" = "mexFunction" ] || fail "$module exports: $exports"
    imports=$($objdump -p "$dll" | sed -n 's/^.*DLL Name: //p' | sort | tr '\n' ' ')
    case $module in
        korvane_fp) want="KERNEL32.dll libmex.dll libmx.dll libsleef.dll libut.dll msvcrt.dll " ;;
        *) want="KERNEL32.dll libmex.dll libmx.dll libut.dll msvcrt.dll " ;;
    esac
    [ "$imports" = "$want" ] || fail "$module imports: $imports"
    resources=$(wrestool -l "$dll")
    [ "$resources" = "${resources#*--type=6 --name=7 --language=1033 }" ] &&
        fail "$module has no US English string table block 7: $resources"
    block=$(wrestool -x --raw --type=6 --name=7 --language=1033 "$dll" | od -An -tx1 -v | tr -d ' \n')
    [ "$block" = "$expected_block" ] || fail "$module string table: $block"
    [ "$failures" -eq "$before" ] &&
        echo "ok: $dll exports only mexFunction, imports $imports, has string table 100, 101"
done
# GCC bug 54412: MinGW GCC does not align 256-bit spills on the Windows
# stack, so every vector move the assembler emits must be unaligned.
# (Debian's mingw-w64 emits only unaligned ones anyway: other MinGW builds
# need the flag.)
without=$(grep -L -e '-Wa,-muse-unaligned-vector-move' "$build"/CMakeFiles/*kernel*/flags.make \
          "$build"/CMakeFiles/korvane_*_windows*/flags.make || true)
[ -z "$without" ] || fail "compiled without -Wa,-muse-unaligned-vector-move: $without"
[ "$failures" -eq 0 ]
