#!/usr/bin/env python3
"""Writes potential/exact_exp_data.h: the table of the exact vector
exponential and the inputs on which every call checks it against the C
library's exp.

    scripts/make_exact_exp_data.py [OUTPUT]      (Debian: python3-mpmath)

KORVANE_EXP_SEARCH_SAMPLES sets how many inputs the search tries for each
step (3 * 10^9 unless set: the inputs where fusing c2 + r * c3 alone
changes the result come about one in 10^9).

The exponential being reproduced is glibc's (2.29 and later): exp(x) =
2^(k/128) * exp(r), with k = round(x * 128/ln2), r reduced by a two-part
ln2/128, a degree-5 polynomial and a 128-entry table.  Entry k holds the
bits of T and of H minus k << 45, where H = RN(2^(k/128)) and
T = RN(2^(k/128) / H - 1), both correctly rounded (mpmath at 256 bits,
rounded exactly through fractions).

glibc builds that exp twice on x86-64: with FMA (some products fused with
the following sum) and without; on aarch64 once, with k rounded half away
from zero and every multiply-add of the main path fused.  The three forms
are written out here, with exact fused multiply-adds, to find the inputs on
which two forms differ, those on which a form differs from the correctly
rounded exp(x), and, for each single step of each form (a multiply-add
fused or not, k rounded another way), inputs on which that step alone
changes the result: an exponential of another form, another algorithm or
with one step done otherwise gives itself away on them.  Where such inputs
are rare, the search runs in scripts/exp_step_search.cpp, which the script
builds with the C++ compiler (g++, or $CXX) and runs on all CPUs (a few
minutes); every input it finds is checked here again, exactly.  The script
is deterministic (fixed seeds).
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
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


# A form: which multiply-adds are fused, by step, and how k is rounded
# ('shift': x * InvLn2N + 0x1.8p52 in two roundings, 'fused-shift': in one,
# 'half-away': x * InvLn2N rounded, then to an integer half away from zero).
STEPS = ['r-hi', 'r-lo', 'p23', 'tmp-p23', 'p45', 'tmp-p45', 'result', 'scaled-y', 'scaled-lo']
MAIN_STEPS = STEPS[:7]
K_ROUNDINGS = ['shift', 'fused-shift', 'half-away']
FORMS = {
    'fused': (frozenset(MAIN_STEPS), 'fused-shift'),    # glibc's FMA build on x86-64
    'unfused': (frozenset(), 'shift'),                   # its SSE2 and AVX builds
    'aarch64': (frozenset(MAIN_STEPS), 'half-away'),     # glibc on aarch64
}


def multiply_add(fused, a, b, c):
    return fma(a, b, c) if fused else a * b + c


def round_half_away(z):
    k = Fraction(abs(z)) + Fraction(1, 2)
    whole = k.numerator // k.denominator
    return float(-whole if z < 0 else whole)


def form_exp(x, form, corrected=True):
    """exp(x) for x <= 0 as the form (fused steps, k rounding) computes it;
    not corrected: without the correction of subnormal results."""
    fused, k_rounding = form
    top = (bits(x) >> 52) & 0x7ff
    if top < 0x3c9:
        return 1.0 + x
    if top >= 0x409:
        return 0.0
    if k_rounding == 'half-away':
        kd = round_half_away(x * INV_LN2_N)
        ki = int(kd) & MASK64
    else:
        shifted = multiply_add(k_rounding == 'fused-shift', x, INV_LN2_N, SHIFT)
        ki = bits(shifted)
        kd = shifted - SHIFT
    r = multiply_add('r-hi' in fused, kd, NEG_LN2_HI_N, x)
    r = multiply_add('r-lo' in fused, kd, NEG_LN2_LO_N, r)
    idx = 2 * (ki % 128)
    tail = double(TABLE[idx])
    sbits = (TABLE[idx + 1] + (ki << 45)) & MASK64
    r2 = r * r
    tmp = multiply_add('tmp-p23' in fused, multiply_add('p23' in fused, r, C3, C2), r2, tail + r)
    tmp = multiply_add('tmp-p45' in fused, r2 * r2, multiply_add('p45' in fused, r, C5, C4), tmp)
    if top == 0x408:
        # 512 <= -x < 1024: the result may be subnormal; the rounding
        # error of the scaling is recovered before the last product.
        scale = double(sbits + (1022 << 52))
        y = multiply_add('scaled-y' in fused, scale, tmp, scale)
        if y < 1.0 and corrected:
            lo = multiply_add('scaled-lo' in fused, scale, tmp, scale - y)
            hi = 1.0 + y
            lo = 1.0 - hi + y + lo
            y = (hi + lo) - 1.0
            if y == 0.0:
                y = 0.0
        return y * float.fromhex('0x1p-1022')
    scale = double(sbits)
    return multiply_add('result' in fused, scale, tmp, scale)


def glibc_exp(x, fused):
    """exp(x) for x <= 0 as glibc computes it on x86-64, fused (its FMA build) or not."""
    return form_exp(x, FORMS['fused' if fused else 'unfused'])


def single_step_changes(name):
    """The forms that differ from the named one in a single step."""
    fused, k_rounding = FORMS[name]
    changes = []
    for step in STEPS:
        changes.append((step, (fused ^ {step}, k_rounding)))
    for other in K_ROUNDINGS:
        if other != k_rounding:
            changes.append(('k-' + other, (fused, other)))
    return changes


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


def differs(form_a, form_b):
    return lambda x: bits(form_exp(x, form_a)) != bits(form_exp(x, form_b))


def correction_matters(x):
    return any(bits(form_exp(x, form)) != bits(form_exp(x, form, False)) for form in FORMS.values())


def near(x, steps):
    """The doubles up to steps apart from x, x included."""
    return [double(bits(x) + step) for step in range(-steps, steps + 1)]


def near_ties(rng, count, low=1, high=95000):
    """Inputs near (k + 1/2) * ln2/128, where the ways of rounding k part."""
    values = []
    for _ in range(count):
        k = rng.randrange(low, high)
        x = -(k + 0.5) / INV_LN2_N
        for step in range(-3, 4):
            values.append(double(bits(x) + step))
    return values


def search_steps(samples, wanted):
    """(form, step) -> inputs where that single step changes the form's
    result, from scripts/exp_step_search.cpp, each checked here again."""
    here = os.path.dirname(os.path.abspath(__file__))
    found = {}
    with tempfile.TemporaryDirectory() as work:
        binary = os.path.join(work, 'exp_step_search')
        subprocess.run([os.environ.get('CXX', 'g++'), '-O2', '-std=c++17', '-ffp-contract=off',
                        '-pthread', os.path.join(here, 'exp_step_search.cpp'), '-o', binary],
                       check=True)
        table = '\n'.join('%016x' % entry for entry in TABLE) + '\n'
        run = subprocess.run([binary, str(os.cpu_count() or 2), str(samples), str(wanted)],
                             input=table, capture_output=True, text=True, check=True)
    for line in run.stdout.split('\n'):
        if not line:
            continue
        name, step, value = line.split()
        found.setdefault((name, step), [])
        if value != 'none':
            found[(name, step)].append(float.fromhex(value))
    for (name, step), values in found.items():
        changed = dict(single_step_changes(name))[step]
        for x in values:
            if not differs(FORMS[name], changed)(x):
                raise SystemExit('exp_step_search: %s %s at %s does not differ exactly' %
                                 (name, step, x.hex()))
    return found


def check_inputs(samples, wanted):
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

    # Near the ties of k, where the forms round k apart, and each single
    # step of each form.
    ties = near_ties(rng, 12000)
    groups.append(('the aarch64 and FMA forms differ',
                   [x for x in ties if differs(FORMS['aarch64'], FORMS['fused'])(x)][:12]))
    missing = []
    found = search_steps(samples, wanted)
    for name in FORMS:
        for step, changed in single_step_changes(name):
            values = found.get((name, step), [])
            if step.startswith('k-'):
                values = values + [x for x in ties if differs(FORMS[name], changed)(x)]
            values = values[:wanted]
            if values:
                groups.append(('the %s form with step %s changed differs' % (name, step), values))
            else:
                missing.append('%s %s' % (name, step))

    # The two-step scaling of 512 <= -x < 1024, each of its cases: where
    # leaving out the correction of a subnormal result changes it, around
    # the first subnormal result, the last nonzero one (to nearest and
    # downward), and near the ties of k there.
    groups.append(('the correction of a subnormal result changes it',
                   find(rng, -745.13, -708.4, correction_matters, 16, 400000)))
    groups.append(('around the first subnormal and the last nonzero results',
                   near(-708.3964185322641, 2) + near(-745.1332191019411, 2) +
                   near(-744.44007192138122, 2)))
    # (near_ties gives the 7 doubles around each tie: the one nearest
    # each of 12 ties.)
    groups.append(('near the ties of k in the two-step range',
                   near_ties(rng, 12, 94550, 189000)[3::7]))
    return groups, missing
def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'potential/exact_exp_data.h'
    samples = int(os.environ.get('KORVANE_EXP_SEARCH_SAMPLES', '3000000000'))
    groups, missing = check_inputs(samples=samples, wanted=2)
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
    lines.append('// the C library\'s exp before using it.  No input was found where one')
    lines.append('// of these single steps alone changes the result (r-hi: kd times the')
    lines.append('// high part of ln2/128 is exact; the others in none of %.0e tries' % samples)
    lines.append('// each):')
    for i in range(0, len(missing), 4):
        lines.append('//   ' + ', '.join(missing[i:i + 4]))
    lines.append('const double exactExpCheckInputs[] = {')
    seen = set()
    for what, values in groups:
        new = [v for v in values if bits(v) not in seen]
        if new:
            lines.append('    // %s' % what)
        else:
            lines.append('    // %s: %s, above' % (what, ', '.join(float(v).hex() for v in values)))
        for v in new:
            seen.add(bits(v))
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
