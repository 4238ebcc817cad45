%KORVANE_F  Point potentials of subtractive clustering, up to 80 parameters.
%
%   P = KORVANE_F(N, DATA, SCALES, M, RESERVED) returns the 1-by-N row of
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
%     M         coordinates per point, 1 .. 80; first element, truncated
%     RESERVED  any real double array; checked but never read
%
%   Each potential is the formula evaluated in its order with the C
%   library's exp, to the last bit, whatever the CPU's vector units.
%
%   A NaN in DATA or SCALES makes every potential NaN.  Exactly one output
%   must be requested.  The call prints a start banner
%   and one progress line "...i/N..." per point.  Time grows as N^2 * M.
%
%   Example:
%       x = [randn(500, 2); randn(500, 2) + 5];
%       s = repmat([1 1] / 2, 1000, 1);          % radius 2 in both axes
%       p = korvane_f(1000, x, s, 2, 0);
%       [~, best] = max(p);  x(best, :)           % near a cluster centre
%
%   To silence the banner and the progress lines (MATLAB and Octave):
%       evalc('p = korvane_f(...);');
%
%   Ctrl-C stops a running call: nothing is assigned, and the host goes on
%   at its prompt.
%
%   To go on from the potentials to cluster centres: KORVANE_CLUSTER.
%
%   See also KORVANE_FP, KORVANE_CLUSTER.

% The computation is in the MEX module of the same name; this file holds
% only its help text.

%!test
%! % The pair (i, k) is weighted by the other point's factor.
%! evalc ('p = korvane_f (2, [0; 1], [1; 2], 1, 0);');
%! assert (p, [1 + exp(-16), 1 + exp(-4)]);
%!test
%! % Every term exactly the formula, in its order, with the C library's exp.
%! x = rand (300, 3);  s = 1 + rand (300, 3);
%! evalc ('p = korvane_f (300, x, s, 3, 0);');
%! q = zeros (1, 300);
%! for k = 1:300
%!   q = q + exp (sum (((x - x(k, :)) .* s(k, :)) .^ 2, 2) * (-4))';
%! endfor
%! assert (p, q, 1e-12);
%!error <Five input arguments required> korvane_f (1, 0, 0, 1)
%!error <out of range> p = korvane_f (0, 0, 0, 1, 0);

%!demo
%! % The potentials of two clusters: the highest one near a centre.
%! x = [randn(500, 2); randn(500, 2) + 5];
%! s = repmat([1 1] / 2, 1000, 1);
%! evalc ('p = korvane_f (1000, x, s, 2, 0);');
%! [~, best] = max (p);
%! printf ('the highest potential, %.1f, at (%.2f, %.2f)\n', p(best), x(best, :));
