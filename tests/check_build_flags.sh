#!/bin/sh
# The flags that results and safety depend on (sources.mk) reach every
# compiler command of the two builds without CMake: build_korvane in the
# host and the Octave package's Makefile, for a compiler of each target
# form given (x86_64-linux-gnu, i686-linux-gnu, x86_64-w64-mingw32, ...).
# A stand-in compiler answers -dumpmachine with the form, writes each
# command line it is given to a log and makes empty outputs; every compile
# line must then hold the optimisation level, the exact flags and the
# target's own (FLAGS_FOR_ each field of the form), and the threaded
# modules' compile and link lines the thread flag.  With a CMake build
# folder, its compile commands are checked the same way for this machine.
#   check_build_flags.sh SOURCE_DIR [CMAKE_BUILD_DIR] -- MACHINE...
set -eu
root=$1
shift
cmake_dir=
if [ "$1" != -- ]; then
    cmake_dir=$1
    shift
fi
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A variable of sources.mk, as make reads it.
words() {
    printf 'include %s\nshow:\n\t@echo $(%s)\n' "$root/sources.mk" "$1" | make -s -f - show
}

cat > "$work/cxx" <<'EOF'
#!/bin/sh
if [ "$1" = -dumpmachine ]; then
    echo "$KORVANE_STAND_IN_MACHINE"
    exit 0
fi
printf 'cxx %s \n' "$*" >> "$KORVANE_STAND_IN_LOG"
out=
while [ $# -gt 0 ]; do
    if [ "$1" = -o ]; then out=$2; fi
    shift
done
[ -z "$out" ] || : > "$out"
EOF
chmod +x "$work/cxx"

failures=0
# check_lines LOG WHAT REQUIRED...: every line of LOG matching WHAT holds
# every one of the required words.
check_lines() {
    log=$1 what=$2
    shift 2
    lines=$(grep -e "$what" "$log" || true)
    if [ -z "$lines" ]; then
        echo "FAIL: no command line matching '$what' in $log"
        failures=$((failures + 1))
        return
    fi
    for flag in "$@"; do
        missing=$(printf '%s\n' "$lines" | grep -v -F -e " $flag " -e " $flag\$" || true)
        if [ -n "$missing" ]; then
            echo "FAIL: $flag missing from:"
            printf '%s\n' "$missing" | sed 's/^/    /'
            failures=$((failures + 1))
        fi
    done
}

# The flags every compile line of a machine needs.
required() {
    flags="$(words OPTIMISE_FLAGS) $(words EXACT_FLAGS)"
    for field in $(echo "$1" | tr '-' ' '); do
        flags="$flags $(words "FLAGS_FOR_$field")"
    done
    echo "$flags"
}
thread_flags=$(words THREAD_FLAGS)

tarball=$("$root/package/make_package.sh" "$work/package")
tar -C "$work" -xzf "$tarball"
for machine in "$@"; do
    flags=$(required "$machine")
    echo "== $machine: $flags"
    export KORVANE_STAND_IN_MACHINE="$machine" CXX="$work/cxx"

    # build_korvane in Octave, with and without threads for every module.
    for form in plain threads; do
        log=$work/inhost-$machine-$form.log
        : > "$log"
        option=
        [ "$form" = plain ] || option=", 'threads'"
        KORVANE_STAND_IN_LOG=$log octave-cli --no-gui --norc --no-history --quiet --eval \
            "cd('$root'); build_korvane('$work/inhost-$machine-$form'$option);" > "$work/octave.out" 2>&1 ||
            { cat "$work/octave.out"; failures=$((failures + 1)); }
        # shellcheck disable=SC2086
        check_lines "$log" ' -c ' $flags
        check_lines "$log" 'KORVANE_THREADS=1' $thread_flags
        check_lines "$log" 'korvane_potentials\.mex' $thread_flags
        [ "$form" = plain ] || check_lines "$log" 'korvane_f\.mex' $thread_flags
    done

    # The package's Makefile, as pkg install runs it (THREADS=1: every
    # module with threads).
    for threads in 0 1; do
        log=$work/package-$machine-$threads.log
        : > "$log"
        rm -rf "$work/src" && cp -r "$work/korvane/src" "$work/src"
        KORVANE_STAND_IN_LOG=$log THREADS=$threads make -s -C "$work/src" > "$work/make.out" 2>&1 ||
            { cat "$work/make.out"; failures=$((failures + 1)); }
        # shellcheck disable=SC2086
        check_lines "$log" ' -c ' $flags
        check_lines "$log" 'KORVANE_THREADS=1' $thread_flags
        check_lines "$log" 'korvane_potentials\.mex' $thread_flags
        [ "$threads" = 0 ] || check_lines "$log" 'korvane_f\.mex' $thread_flags
    done
done

# CMake's own compile commands, for the machine of its compiler.
if [ -n "$cmake_dir" ]; then
    machine=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cmake_dir/CMakeCache.txt" | head -n 1)
    machine=$($machine -dumpmachine)
    sed -n 's/^ *"command": "\(.*\)",$/\1 /p' "$cmake_dir/compile_commands.json" > "$work/cmake.log"
    # shellcheck disable=SC2046
    check_lines "$work/cmake.log" ' -c ' $(required "$machine")
    check_lines "$work/cmake.log" 'KORVANE_THREADS=1' $thread_flags
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "every command line holds its flags"
