%KORVANE_CENTRES  The subtractive steps of KORVANE_CLUSTER, compiled.
%
%   [C, LABELS, LEFT] = KORVANE_CENTRES(X, P, RADII, SQUASH, ACCEPT, REJECT, MAXCENTRES)
%   finds cluster centres among the N points in the rows of X (N-by-M,
%   already scaled) from their potentials P (N of them, e.g. from
%   KORVANE_POTENTIALS(X, 1 ./ RADII)), as KORVANE_CLUSTER describes, and
%   returns
%     C       the indices of the centres in the order found (C-by-1, at
%             most MAXCENTRES of them, which may be Inf)
%     LABELS  N-by-1: the nearest centre of each point, 1 .. numel(C), in
%             the distance scaled by 1./RADII (ties to the lower label)
%     LEFT    N-by-1: what is left of the potentials when the search ends
%   Distances are in units of the radii: each coordinate is divided by its
%   radius (times SQUASH for the influence taken off), then the squares of
%   the differences are summed.  Memory and time per centre grow as N*M.
%   Every input is real and numeric (single, integer and logical ones are
%   taken as doubles).
%   Refused (each with an identifier korvane:centres:...): P without a
%   positive value (the first centre must have one), and RADII or SQUASH
%   so small that X divided by them overflows.  Ctrl-C stops the steps and
%   the labels; nothing is returned then.
%
%   Most users call KORVANE_CLUSTER, which scales the data, checks every
%   input and option, and calls this.
%
%   See also KORVANE_CLUSTER, KORVANE_POTENTIALS.

% The computation is in the MEX module of the same name; this file holds
% only its help text.

%!test
%! % Two pairs of points far apart: one centre each, the first the lower index.
%! x = [0; 0.01; 5; 5.01];
%! [c, l, left] = korvane_centres (x, korvane_potentials (x, 1), 1, 1.5, 0.5, 0.15, Inf);
%! assert (c, [1; 3]);
%! assert (l, [1; 1; 2; 2]);
%! assert (size (left), [4 1]);

%!error <MAXCENTRES> korvane_centres (1, 1, 1, 1.5, 0.5, 0.15, 0)
