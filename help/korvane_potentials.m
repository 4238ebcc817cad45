%KORVANE_POTENTIALS  Point potentials of subtractive clustering, checked and threaded.
%
%   P = KORVANE_POTENTIALS(DATA, SCALES) returns the N-by-1 column of
%   potentials of the N points in the rows of DATA (N-by-M):
%
%       P(i) = sum over k of exp(-4 * sum over j of ((X(i,j) - X(k,j)) * S(k,j))^2)
%
%   where X = DATA and S the scale factors.  SCALES is a scalar (one factor
%   for every coordinate), a 1-by-M row (the same factors for every point)
%   or an N-by-M matrix (S(k,:) weighs the pairs of the other point k).  A
%   factor is 1/r for a radius of influence r in that coordinate's units:
%   the term of a pair falls to exp(-4) at a distance of one radius.  Every
%   potential is at least 1 (the point itself).
%
%   The potentials are those of KORVANE_F(N, DATA, S, M, 0), bit for bit:
%   the formula evaluated in its order with the C library's exp.
%
%   DATA and SCALES must be real, full double matrices without NaN or Inf
%   (the first such element is named in the error); N may be up to 200000
%   and M up to 80.  A factor 0 of a point whose difference to another
%   point overflows (values more than realmax apart in that column) is
%   refused: the term would be Inf * 0.  Where a difference times a
%   factor that is not 0 overflows, the term is 0.
%
%   [P, THREADS] = KORVANE_POTENTIALS(...) also returns the number of
%   threads that computed the rows.
%
%   Options, as name-value pairs (names are text, in any case):
%     'Threads'   the most threads to compute on: a whole number, at most
%                 256 are used; 1 computes on the calling thread alone.  By
%                 default, one for each CPU the process may run on (its
%                 affinity mask on Linux).  A build without threads computes
%                 on the calling thread whatever this says.
%     'Progress'  true: show one line of progress, updated in place (the
%                 percentage, the rows done and the time left), at most four
%                 times a second, cleared when the call ends; false: show
%                 nothing; 'auto' (the default): show it when the call will
%                 take more than about 2 s by the kernel's cost model, or
%                 once it has run 2 s.  Octave's evalc never shows it.
%
%   Time grows as N^2 * M / THREADS; where the factors are the same for
%   every point (a row or a scalar) each pair is computed once for both of
%   its points, about twice as fast.
%
%   Ctrl-C stops a running call: nothing is assigned, and the host goes on
%   at its prompt.
%
%   Example:
%       x = [randn(500, 2); randn(500, 2) + 5];
%       p = korvane_potentials(x, [1 1] / 2);    % radius 2 in both axes
%       [~, best] = max(p);  x(best, :)           % near a cluster centre
%
%   See also KORVANE_CLUSTER, KORVANE_F, KORVANE_FP.

% The computation is in the MEX module of the same name; this file holds
% only its help text.

%!test
%! % The pair (i, k) is weighted by the other point's factor, as in korvane_f.
%! p = korvane_potentials ([0; 1], [1; 2]);
%! assert (p, [1 + exp(-16); 1 + exp(-4)]);

%!error <DATA\(2,1\) is NaN> korvane_potentials ([1; NaN], 1)
%!error <unknown option 'Thread'> korvane_potentials ([1; 2], 1, 'Thread', 2)
