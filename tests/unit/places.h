// Where a unit test program runs, as tests/CMakeLists.txt tells it
// (KORVANE_TEST_PLACE): natively (unset), under qemu ("qemu": another CPU,
// or x86-64 without AVX2), under Wine ("wine") or built with a sanitizer
// ("sanitizer").  Every case runs natively; the cases that need the
// machine's own speed say here, and skip themselves, where else they do
// not run, so that the places follow the cases, whatever their names:
//
// - under an emulator (qemu or Wine): the largest shapes of the formula,
//   the calls with one, two and three workers (which the unthreaded
//   programs and the many workers stand for), the interrupt at every
//   check, the host's checks counted and the capped copy (both of
//   thousands of points), and the pool's calls of more blocks than it has
//   entries at the most workers (emulatedSkips);
// - the threaded programs there and under a sanitizer: no shapes of the
//   formula beyond those of the many workers, since what threads add is the
//   sharing out (threadedSkips);
// - under qemu and a sanitizer: the dry runs of the blocks at every size,
//   which compute nothing (qemu gives them no cache or CPU of its own, Wine
//   at native speed runs them with Windows's answer about the cache), and
//   the far vectors' windows on millions of terms: the windows are the same
//   code in every lane set, and no sanitizer changes what they count
//   (qemuAndSanitizerSkips);
// - under a sanitizer, some ten times slower: the pool's calls of more
//   blocks than it has entries at the most workers (45 s under
//   ThreadSanitizer on 2 CPUs; its calls of fewer blocks run), and the
//   counts of far vectors left out (sanitizerSkips).
#ifndef KORVANE_TEST_PLACES_H
#define KORVANE_TEST_PLACES_H

#include <cstdlib>
#include <cstring>

enum TestPlace { placeNative, placeQemu, placeWine, placeSanitizer };

inline TestPlace testPlace()
{
    const char *place = std::getenv("KORVANE_TEST_PLACE");
    if (!place || !*place) {
        return placeNative;
    }
    return std::strcmp(place, "qemu") == 0   ? placeQemu
           : std::strcmp(place, "wine") == 0 ? placeWine
                                             : placeSanitizer;
}

inline bool emulatedSkips()
{
    return testPlace() == placeQemu || testPlace() == placeWine;
}

inline bool threadedSkips(bool threadedProgram)
{
    return threadedProgram && testPlace() != placeNative;
}

inline bool qemuAndSanitizerSkips()
{
    return testPlace() == placeQemu || testPlace() == placeSanitizer;
}

inline bool sanitizerSkips()
{
    return testPlace() == placeSanitizer;
}

#endif
