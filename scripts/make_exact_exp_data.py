#!/usr/bin/env python3
"""Writes potential/exact_exp_data.h: the table of the exact vector
exponential and the inputs on which every call checks it against the C
library's exp.

    scripts/make_exact_exp_data.py [OUTPUT]      (Debian: python3-mpmath)

The exponential being reproduced is glibc's (2.29 and later): exp(x) =
2^(k/128) * exp(r), with k = round(x * 128/ln2), r reduced by a two-part
ln2/128, a degree-5 polynomial and a 128-entry table.  Entry k holds the
bits of T and of H minus k << 45, where H = RN(2^(k/128)) and
T = RN(2^(k/128) / H - 1), both correctly rounded (mpmath at 256 bits,
rounded exactly through fractions).

glibc builds that exp twice on x86-64: with FMA (some products fused with
the following sum) and without.  Both forms are written out here, with
exact fused multiply-adds, to find the inputs on which the two forms
differ and those on which either differs from the correctly rounded
exp(x): an exponential of another form or another algorithm gives itself
away on them.  The script is deterministic (fixed seed).
"""
import random
import struct
import sys
from fractions import Fraction

import mpmath

mpmath.mp.prec = 256

INV_LN2_N = float.fromhex('0x1.71547652b82fep7')
SHIFT = float.fromhex('0x1.8p52')
NEG_LN2_HI_N = float.fromhex('-0x1.62e42fefa0000p-8')
NEG_LN2_LO_N = float.fromhex('-0x1.cf79abc9e3b3ap-47')
C2 = float.fromhex('0x1.ffffffffffdbdp-2')
C3 = float.fromhex('0x1.555555555543cp-3')
C4 = float.fromhex('0x1.55555cf172b91p-5')
C5 = float.fromhex('0x1.1111167a4d017p-7')
MASK64 = (1 << 64) - 1


def bits(d):
    return struct.unpack('<Q', struct.pack('<d', d))[0]


def double(b):
    return struct.unpack('<d', struct.pack('<Q', b & MASK64))[0]


def exact(value):
    """An mpmath value as an exact fraction."""
    sign, man, exp, _ = mpmath.mpf(value)._mpf_
    return (-1) ** sign * Fraction(man) * Fraction(2) ** exp


def round_nearest(fraction):
    # int / int in Python is correctly rounded, subnormals included.
    return fraction.numerator / fraction.denominator


def fma(a, b, c):
    return round_nearest(Fraction(a) * Fraction(b) + Fraction(c))


def make_table():
    table = []
    for k in range(128):
        power = mpmath.power(2, mpmath.mpf(k) / 128)
        h = round_nearest(exact(power))
        t = round_nearest(exact(power / mpmath.mpf(h) - 1))
        table.append(bits(t))
        table.append((bits(h) - (k << 45)) & MASK64)
    return table


TABLE = make_table()


def glibc_exp(x, fused):
    """exp(x) for x <= 0 as glibc computes it, fused (its FMA build) or not."""
    top = (bits(x) >> 52) & 0x7ff
    if top < 0x3c9:
        return 1.0 + x
    if top >= 0x409:
        return 0.0
    kd = fma(x, INV_LN2_N, SHIFT) if fused else x * INV_LN2_N + SHIFT
    ki = bits(kd)
    kd = kd - SHIFT
    if fused:
        r = fma(kd, NEG_LN2_LO_N, fma(kd, NEG_LN2_HI_N, x))
    else:
        r = x + kd * NEG_LN2_HI_N + kd * NEG_LN2_LO_N
    idx = 2 * (ki % 128)
    tail = double(TABLE[idx])
    sbits = (TABLE[idx + 1] + (ki << 45)) & MASK64
    r2 = r * r
    if fused:
        tmp = fma(r2 * r2, fma(r, C5, C4), fma(fma(r, C3, C2), r2, tail + r))
    else:
        tmp = tail + r + r2 * (C2 + r * C3) + r2 * r2 * (C4 + r * C5)
    if top == 0x408:
        # 512 <= -x < 1024: the result may be subnormal; the rounding
        # error of the scaling is recovered before the last product.
        scale = double(sbits + (1022 << 52))
        y = scale + scale * tmp
        if y < 1.0:
            lo = scale - y + scale * tmp
            hi = 1.0 + y
            lo = 1.0 - hi + y + lo
            y = (hi + lo) - 1.0
            if y == 0.0:
                y = 0.0
        return y * float.fromhex('0x1p-1022')
    scale = double(sbits)
    return fma(scale, tmp, scale) if fused else scale + scale * tmp


def correctly_rounded_exp(x):
    return round_nearest(exact(mpmath.exp(mpmath.mpf(x))))


def find(rng, low, high, wanted, count, limit):
    """Up to count inputs in [low, high] for which wanted(x) holds."""
    found = []
    for _ in range(limit):
        x = rng.uniform(low, high)
        if wanted(x):
            found.append(x)
            if len(found) == count:
                break
    return found


def forms_differ(x):
    return bits(glibc_exp(x, True)) != bits(glibc_exp(x, False))


def not_correctly_rounded(fused):
    return lambda x: bits(glibc_exp(x, fused)) != bits(correctly_rounded_exp(x))


def check_inputs():
    rng = random.Random(20261222)
    groups = []
    groups.append(('the FMA and plain forms differ', find(rng, -708.0, -1e-3, forms_differ, 24, 400000)))
    groups.append(('the FMA form is not correctly rounded',
                   find(rng, -745.0, 0.0, not_correctly_rounded(True), 12, 400000)))
    groups.append(('the plain form is not correctly rounded',
                   find(rng, -745.0, 0.0, not_correctly_rounded(False), 12, 400000)))
    edges = [-0.0, -5e-324, -2.0 ** -1022, -2.0 ** -60,
             -float.fromhex('0x1.fffffffffffffp-55'), -2.0 ** -54, -2.0 ** -53, -1e-9,
             -0.5 * 0.6931471805599453 / 128, -0.6931471805599453 / 128, -0.5, -1.0, -2.0,
             -float.fromhex('0x1.fffffffffffffp8'), -512.0, -float.fromhex('0x1.0000000000001p9'),
             -708.3964185322641, -708.3964185322642, -708.4, -709.0, -720.0, -740.0,
             -744.44007192138122, -745.1332191019411, -745.1332191019412, -745.2,
             -float.fromhex('0x1.fffffffffffffp9'), -1024.0, -1100.0, -1e300]
    groups.append(('edges of the ranges and of the table', edges))
    spread = [-(745.0 ** (e / 47.0)) + 1.0 for e in range(48)]
    spread += [-rng.uniform(0.0, 745.0) for _ in range(16)]
    groups.append(('a spread of ordinary values', spread))
    return groups


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'potential/exact_exp_data.h'
    lines = ['// Generated by scripts/make_exact_exp_data.py: do not edit.',
             '#ifndef KORVANE_EXACT_EXP_DATA_H',
             '#define KORVANE_EXACT_EXP_DATA_H',
             '',
             '#include <cstdint>',
             '',
             '// Entry 2k: the bits of T; entry 2k + 1: the bits of H minus k << 45,',
             '// where H = RN(2^(k/128)) and T = RN(2^(k/128) / H - 1).',
             'alignas(64) const std::uint64_t exactExpTable[256] = {']
    for k in range(0, 256, 2):
        lines.append('    0x%016xu, 0x%016xu,' % (TABLE[k], TABLE[k + 1]))
    lines.append('};')
    lines.append('')
    lines.append('// The inputs on which each call compares the vector exponential with')
    lines.append('// the C library\'s exp before using it.')
    lines.append('const double exactExpCheckInputs[] = {')
    for what, values in check_inputs():
        lines.append('    // %s' % what)
        for v in values:
            lines.append('    %s,' % float(v).hex())
    lines.append('    // NaN and -inf')
    lines.append('    -__builtin_nan(""), __builtin_nan(""), -__builtin_inf(),')
    lines.append('};')
    lines.append('')
    lines.append('#endif')
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
