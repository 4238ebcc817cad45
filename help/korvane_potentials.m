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
%   P = KORVANE_POTENTIALS(DATA, SCALES, 'At', POINTS) returns the Q-by-1
%   potentials at the rows of POINTS (Q-by-M) of the field that DATA and
%   SCALES make:
%
%       P(q) = sum over k of exp(-4 * sum over j of ((POINTS(q,j) - X(k,j)) * S(k,j))^2)
%
%   ('At', DATA gives the potentials without 'At', bit for bit).  Each
%   row's potential does not depend on the other rows of the call, so a
%   large call may be cut into pieces of rows and the pieces computed
%   apart, in other processes or on other machines, and put back together
%   with the same bits (docs/clustering.md shows how).  Sampled potentials
%   of many points: the potentials at every point of a sample of reference
%   rows, korvane_potentials(DATA(ref, :), S, 'At', DATA) * N / numel(ref)
%   (korvane_cluster's 'Sample').
%
%   DATA, SCALES and POINTS must be real, full, numeric matrices (single,
%   integer and logical ones are taken as doubles) without NaN
%   or Inf (the first such element is named in the error); M may be up to
%   80, and N and Q any number that memory holds.  A factor 0 of a point
%   whose difference to a row overflows (values more than realmax apart in
%   that column) is refused: the term would be Inf * 0.  Where a difference
%   times a factor that is not 0 overflows, the term is 0.  Beyond the
%   inputs and the output a call needs memory only for its threads'
%   scratch (about 1 MB each).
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
%     'At'        POINTS: the rows at which to compute the potentials
%                 (above); by default DATA itself.
%     'Progress'  true: show one line of progress, updated in place (the
%                 share of the work done and, from half a second on, the
%                 time left by the pace so far), at most four times a
%                 second, cleared when the call ends; false: show nothing;
%                 'auto' (the default): show it where a person watches (a
%                 terminal, Octave's GUI, MATLAB's desktop; not output
%                 redirected to a file or a pipe, nor MATLAB's -batch) when
%                 the call will take more than about 2 s by its pace, or
%                 once it has run 2 s.  Octave's evalc never shows it.
%
%   Time grows as N^2 * M / THREADS (with 'At', N * Q * M / THREADS);
%   where the factors are the same for every point (a row or a scalar) and
%   the rows are the points, each pair is computed once for both of its
%   points, about twice as fast.
%
%   Ctrl-C stops a running call: nothing is assigned, and the host goes on
%   at its prompt.
%
%   Example:
%       x = [randn(500, 2); randn(500, 2) + 5];
%       p = korvane_potentials(x, [1 1] / 2);    % radius 2 in both axes
%       [~, best] = max(p);  x(best, :)           % near a cluster centre
%       grid = [0 0; 2.5 2.5; 5 5];
%       korvane_potentials(x, [1 1] / 2, 'At', grid)  % high, low, high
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

%!test
%! % At the points themselves, and at other rows, in pieces or not.
%! x = [0; 1; 3];
%! assert (korvane_potentials (x, 2, 'At', x), korvane_potentials (x, 2));
%! assert (korvane_potentials (x, 1, 'At', [0; 5]), ...
%!         [1 + exp(-4) + exp(-36); exp(-100) + exp(-64) + exp(-16)]);

%!demo
%! % The potential field of two clusters along a line through both.
%! randn ('seed', 3);
%! x = [randn(400, 2) * 0.5; randn(300, 2) * 0.5 + 3];
%! line = [linspace(-2, 5, 15)', linspace(-2, 5, 15)'];
%! p = korvane_potentials (x, [1 1], 'At', line);
%! printf ('%6.2f %8.2f\n', [line(:, 1), p]');
