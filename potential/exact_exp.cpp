#include "exact_exp.h"

#if KORVANE_EXACT_EXP

// Defines exactExpTable (declared extern above, so it is visible to the
// inline exponential of every file) and exactExpCheckInputs.
#include "exact_exp_data.h"

#include <cstring>

namespace {

template <bool fused>
KORVANE_AVX2_FMA void expOfArray(double *values, int length)
{
    int e = 0;
    for (; e + 4 <= length; e += 4) {
        _mm256_storeu_pd(values + e, exactExp4<fused>(_mm256_loadu_pd(values + e)));
    }
    if (e < length) {
        alignas(32) double rest[4] = {0.0, 0.0, 0.0, 0.0};
        std::memcpy(rest, values + e, sizeof(double) * static_cast<unsigned>(length - e));
        _mm256_store_pd(rest, exactExp4<fused>(_mm256_load_pd(rest)));
        std::memcpy(values + e, rest, sizeof(double) * static_cast<unsigned>(length - e));
    }
}

const int numCheckInputs = sizeof exactExpCheckInputs / sizeof exactExpCheckInputs[0];

// True when the form gives, on every check input, the very bits std::exp
// gives.
bool formMatchesLibrary(ExactExpForm form)
{
    double vector[numCheckInputs];
    std::memcpy(vector, exactExpCheckInputs, sizeof vector);
    exactExpOfArray(form, vector, numCheckInputs);
    for (int e = 0; e < numCheckInputs; ++e) {
        // Read through an empty asm, so that the compiler cannot evaluate
        // std::exp of the constant itself: it must be the library's.
        double x = exactExpCheckInputs[e];
        __asm__("" : "+x"(x));
        const double library = std::exp(x);
        if (std::memcmp(&library, &vector[e], sizeof library) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

void exactExpOfArray(ExactExpForm form, double *values, int length)
{
    if (form == exactExpFused) {
        expOfArray<true>(values, length);
    } else {
        expOfArray<false>(values, length);
    }
}

ExactExpForm exactExpFormOfLibrary()
{
    if (!cpuHasAvx2AndFma()) {
        return exactExpNone;
    }
    // glibc runs its FMA build on such a CPU unless told otherwise.
    if (formMatchesLibrary(exactExpFused)) {
        return exactExpFused;
    }
    if (formMatchesLibrary(exactExpUnfused)) {
        return exactExpUnfused;
    }
    return exactExpNone;
}

#else

ExactExpForm exactExpFormOfLibrary()
{
    return exactExpNone;
}

void exactExpOfArray(ExactExpForm, double *values, int length)
{
    for (int e = 0; e < length; ++e) {
        values[e] = std::exp(values[e]);
    }
}

#endif
