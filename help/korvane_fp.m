%KORVANE_FP  Point potentials of subtractive clustering, up to 40 parameters.
%
%   P = KORVANE_FP(N, DATA, SCALES, M, RESERVED) returns the 1-by-N row of
%   potentials of N points with M coordinates each:
%
%       P(i) = sum over k of exp(-4 * sum over j of ((X(i,j) - X(k,j)) * S(k,j))^2)
%
%   where X = DATA and S = SCALES.  The factors S(k,:) of the *other* point
%   k weight the pair (i,k).  A point with many close neighbours gets a high
%   potential; every potential of finite inputs is at least 1 (the point
%   itself).
%
%   Inputs (all real, full, non-empty double arrays):
%     N         number of points, 1 .. 200000; first element, truncated
%     DATA      coordinates, read in column-major order as an N-by-M matrix
%               (at least N*M elements; the shape itself is not examined:
%               a transposed matrix gives other potentials, without an error)
%     SCALES    scale factors, same layout as DATA
%     M         coordinates per point, 1 .. 40; first element, truncated
%     RESERVED  any real double array; checked but never read
%
%   With N up to 50000 the result is exactly that of KORVANE_F.  Above
%   50000 points every row goes through the vectorised pipeline: on Linux
%   x86-64 with glibc and an AVX2 and FMA CPU its exponential is the exact
%   one of KORVANE_F, and so are the potentials; elsewhere it is SLEEF's
%   vector exponential, and the potentials differ from KORVANE_F's only by
%   its rounding (within 1 ulp per term).
%
%   A NaN in DATA or SCALES makes every potential NaN.  Exactly one output
%   must be requested.  The call prints a start banner
%   and one progress line "...i/N..." per point.  Time grows as N^2 * M.
%
%   Example:
%       x = [randn(500, 2); randn(500, 2) + 5];
%       s = repmat([1 1] / 2, 1000, 1);          % radius 2 in both axes
%       p = korvane_fp(1000, x, s, 2, 0);
%       [~, best] = max(p);  x(best, :)           % near a cluster centre
%
%   To silence the banner and the progress lines (MATLAB and Octave):
%       evalc('p = korvane_fp(...);');
%
%   Ctrl-C stops a running call: nothing is assigned, and the host goes on
%   at its prompt.
%
%   To go on from the potentials to cluster centres: KORVANE_CLUSTER.
%
%   See also KORVANE_F, KORVANE_CLUSTER.

% The computation is in the MEX module of the same name; this file holds
% only its help text.

%!test
%! % The pair (i, k) is weighted by the other point's factor.
%! evalc ('p = korvane_fp (2, [0; 1], [1; 2], 1, 0);');
%! assert (p, [1 + exp(-16), 1 + exp(-4)]);
%!test
%! % Up to 50000 points, exactly korvane_f's potentials.
%! x = rand (300, 3);  s = 1 + rand (300, 3);
%! evalc ('p = korvane_fp (300, x, s, 3, 0); q = korvane_f (300, x, s, 3, 0);');
%! assert (isequal (p, q));
%!error <out of range> p = korvane_fp (3, ones (3, 41), ones (3, 41), 41, 0);

%!demo
%! % korvane_fp on two clusters: the highest potential near a centre.
%! x = [randn(500, 2); randn(500, 2) + 5];
%! s = repmat([1 1] / 2, 1000, 1);
%! evalc ('p = korvane_fp (1000, x, s, 2, 0);');
%! [~, best] = max (p);
%! printf ('the highest potential, %.1f, at (%.2f, %.2f)\n', p(best), x(best, :));
