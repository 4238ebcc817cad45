#include "exact_exp.h"

#if KORVANE_EXACT_EXP

// Defines exactExpTable (declared extern above, so it is visible to the
// inline exponential of every file) and exactExpCheckInputs.
#include "exact_exp_data.h"

#include <cstring>

namespace {

#if KORVANE_X86
// The forms of this architecture, in the order they are tried: glibc runs
// its FMA build on a CPU with AVX2 and FMA unless told otherwise.
const TermExp forms[] = {expExactFused, expExactUnfused};

bool cpuRunsTheForms()
{
    return cpuHasAvx2AndFma();
}
#else
const TermExp forms[] = {expExactAarch64};

bool cpuRunsTheForms()
{
    return true;
}
#endif

const int numCheckInputs = sizeof exactExpCheckInputs / sizeof exactExpCheckInputs[0];

// True when the form gives, on every check input, the very bits that
// libraryExp gives, in every width this CPU runs.
bool formMatches(TermExp form, double (*libraryExp)(double))
{
    int widths[maxExactExpWidths];
    const int numWidths = exactExpWidths(widths);
    for (int w = 0; w < numWidths; ++w) {
        double vector[numCheckInputs];
        std::memcpy(vector, exactExpCheckInputs, sizeof vector);
        exactExpOfArray(form, vector, numCheckInputs, widths[w]);
        for (int e = 0; e < numCheckInputs; ++e) {
            const double library = libraryExp(exactExpCheckInputs[e]);
            if (std::memcmp(&library, &vector[e], sizeof library) != 0) {
                return false;
            }
        }
    }
    return true;
}

double libraryExpOf(double x)
{
    // Read through an empty asm, so that the compiler cannot evaluate
    // std::exp of a constant itself: it must be the library's.
#if KORVANE_X86
    __asm__("" : "+x"(x));
#else
    __asm__("" : "+w"(x));
#endif
    return std::exp(x);
}

} // namespace

const double *exactExpCheckInputsOf(int *count)
{
    *count = numCheckInputs;
    return exactExpCheckInputs;
}

TermExp exactExpFormMatching(double (*libraryExp)(double))
{
    if (!cpuRunsTheForms()) {
        return expLibrary;
    }
    for (TermExp form : forms) {
        if (formMatches(form, libraryExp)) {
            return form;
        }
    }
    return expLibrary;
}

int exactExpWidths(int *widths)
{
    if (!cpuRunsTheForms()) {
        return 0;
    }
    int count = 0;
    for (LaneSet lanes : tileLanesByPreference) {
        if (tileLanesBuilt(lanes) && cpuRunsLanes(lanes)) {
            widths[count++] = doublesPerVector(lanes);
        }
    }
    return count;
}

void exactExpOfArray(TermExp form, double *values, int length, int width)
{
    for (LaneSet lanes : tileLanesByPreference) {
        if (doublesPerVector(lanes) == width) {
            withLanes(lanes, [&](auto built) {
                if constexpr (tileLanesBuilt(built.value)) {
                    exactExpOfArrayOf<built.value>(form, values, length);
                }
            });
        }
    }
}

TermExp exactExpFormOfLibrary()
{
    return exactExpFormMatching(libraryExpOf);
}

#else

TermExp exactExpFormOfLibrary()
{
    return expLibrary;
}

TermExp exactExpFormMatching(double (*)(double))
{
    return expLibrary;
}

const double *exactExpCheckInputsOf(int *count)
{
    *count = 0;
    return nullptr;
}

int exactExpWidths(int *)
{
    return 0;
}

void exactExpOfArray(TermExp, double *values, int length, int)
{
    for (int e = 0; e < length; ++e) {
        values[e] = std::exp(values[e]);
    }
}

#endif
