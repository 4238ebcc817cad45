// The exact exponential in registers, in the lanes of a target
// (registers_avx2.cpp, registers_avx512.cpp): the limit of the exponential
// inside the tiles, where its inputs come from registers and its results go
// to a sum.  Each step takes the exponential of four independent vectors of
// fixed inputs, made new at every step by an empty asm, and adds each to a
// sum of its own, as a tile adds its terms; nothing goes to memory.  The
// sums (4 vectors) go to out at the end.
#ifndef KORVANE_BENCH_REGISTERS_H
#define KORVANE_BENCH_REGISTERS_H

#include "exact_exp.h"

const int registerVectors = 4;

template <LaneSet lanes>
void exactExpInRegisters(TermExp form, long steps, double *out);

#endif
