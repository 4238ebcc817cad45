function [centres, sigmas, labels, potentials] = korvane_cluster(data, radii, varargin)
%KORVANE_CLUSTER  Cluster centres by subtractive clustering, on korvane_f.
%
%   CENTRES = KORVANE_CLUSTER(DATA, RADII) finds cluster centres among the
%   points in the rows of DATA (N-by-M, M up to 80) by subtractive
%   clustering as S. Chiu described it (J. Intelligent & Fuzzy Systems 2(3),
%   1994).  RADII, a scalar or a 1-by-M row, is the radius of a cluster's
%   influence in each column, as a fraction of that column's range (0.2 to
%   0.5 are usual: smaller radii give more, smaller clusters).
%
%   The data are scaled to [0, 1] in each column by its bounds (a column
%   whose bounds are equal is only shifted), and the potential of every
%   point is computed by KORVANE_F with the scale factors 1./RADII.  Then,
%   again and again, the point of highest potential P (ties: the lowest
%   index) is the candidate:
%     - above Accept times the first centre's potential P1, it is a centre;
%     - below Reject times P1, the search ends;
%     - in between, it is a centre when D + P/P1 >= 1, D being its distance
%       to the nearest centre so far in units of the radii (infinite before
%       the first centre, which is so always taken, Accept 1 included);
%       otherwise its potential is set to 0 and the next candidate is taken.
%   Each new centre c takes its influence off every potential:
%       P(i) = P(i) - P(c) * exp(-4 * sum over j of ((x(i,j) - x(c,j)) / rb(j))^2)
%   with rb = Squash * RADII.
%
%   [CENTRES, SIGMAS, LABELS, POTENTIALS] = KORVANE_CLUSTER(...) also
%   returns
%     CENTRES     C-by-M: the centres, rows of DATA, in the order found
%     SIGMAS      1-by-M: the width in each column, RADII .* range / sqrt(8),
%                 in the data's units (the Gaussian that a radius is)
%     LABELS      N-by-1: the nearest centre of each point, in the distance
%                 scaled by 1./RADII (ties to the lower label)
%     POTENTIALS  N-by-1: the potentials of the scaled data, as KORVANE_F
%                 gives them
%
%   Options, as name-value pairs:
%     'Squash'   radius of the influence taken off, times RADII (1.5)
%     'Accept'   fraction of P1 above which a candidate is a centre (0.5)
%     'Reject'   fraction of P1 below which the search ends (0.15)
%     'Bounds'   2-by-M [lower; upper] to scale the data by, instead of
%                each column's minimum and maximum
%     'Verbose'  true to see KORVANE_F's banner and progress lines (false)
%
%   DATA must be real, full, 2-D double, without NaN or Inf.  A DATA with
%   more columns than rows is taken as it is, with a warning
%   ('korvane:cluster:wide'): perhaps it was meant transposed.
%
%   Example:
%       x = [randn(300, 2); randn(300, 2) + 6];
%       [centres, sigmas, labels] = korvane_cluster(x, 0.3);
%       size(centres, 1)        % 2 clusters
%
%   See also KORVANE_F, KORVANE_FP.

% Written in the syntax common to MATLAB and Octave.
options = parseOptions(varargin);
checkData(data);
[n, m] = size(data);
radii = checkRadii(radii, m);
checkBounds(options.bounds, m);

% Scaled to [0, 1] by the bounds; a column of one value only shifted.
if isempty(options.bounds)
    low = min(data, [], 1);
    high = max(data, [], 1);
else
    low = options.bounds(1, :);
    high = options.bounds(2, :);
end
range = high - low;
range(range == 0) = 1;
x = (data - repmat(low, n, 1)) ./ repmat(range, n, 1);

% The potentials of the scaled data, from korvane_f.
scales = repmat(1 ./ radii, n, 1);
if options.verbose
    p = korvane_f(n, x, scales, m, 0);
else
    evalc('p = korvane_f(n, x, scales, m, 0);');
end
potentials = p(:);

% The subtractive steps.
squashed = options.squash * radii;
remaining = potentials;
picked = zeros(0, 1);
first = max(remaining);
while true
    [best, c] = max(remaining);
    if best > options.accept * first
        accept = true;
    elseif best < options.reject * first
        break;
    else
        % Far enough from the centres so far (from none, any distance).
        nearest = Inf;
        if ~isempty(picked)
            nearest = min(sqrt(sum(((repmat(x(c, :), numel(picked), 1) - x(picked, :)) ./ ...
                                   repmat(radii, numel(picked), 1)) .^ 2, 2)));
        end
        accept = nearest + best / first >= 1;
    end
    if accept
        picked(end + 1, 1) = c; %#ok<AGROW>
        d = (x - repmat(x(c, :), n, 1)) ./ repmat(squashed, n, 1);
        remaining = remaining - best * exp(-4 * sum(d .^ 2, 2));
    else
        remaining(c) = 0;
    end
    if ~any(remaining > 0)
        break;
    end
end

centres = data(picked, :);
sigmas = radii .* range / sqrt(8);
distances = zeros(n, numel(picked));
for k = 1:numel(picked)
    d = (x - repmat(x(picked(k), :), n, 1)) ./ repmat(radii, n, 1);
    distances(:, k) = sum(d .^ 2, 2);
end
[~, labels] = min(distances, [], 2);
end

function options = parseOptions(pairs)
options = struct('squash', 1.5, 'accept', 0.5, 'reject', 0.15, 'bounds', [], 'verbose', false);
if mod(numel(pairs), 2) ~= 0
    error('korvane:cluster:option', 'korvane_cluster: options come as name-value pairs');
end
for k = 1:2:numel(pairs)
    name = pairs{k};
    value = pairs{k + 1};
    if ~ischar(name)
        error('korvane:cluster:option', 'korvane_cluster: an option name must be text');
    end
    switch lower(name)
        case 'squash'
            checkPositive(value, 'Squash');
            options.squash = value;
        case 'accept'
            checkFraction(value, 'Accept');
            options.accept = value;
        case 'reject'
            checkFraction(value, 'Reject');
            options.reject = value;
        case 'bounds'
            options.bounds = double(value);
        case 'verbose'
            if ~(islogical(value) || isnumeric(value)) || ~isscalar(value)
                error('korvane:cluster:option', 'korvane_cluster: Verbose must be true or false');
            end
            options.verbose = logical(value);
        otherwise
            error('korvane:cluster:option', 'korvane_cluster: unknown option ''%s''', name);
    end
end
if options.reject > options.accept
    error('korvane:cluster:option', 'korvane_cluster: Reject (%g) must not exceed Accept (%g)', ...
          options.reject, options.accept);
end
end

function checkPositive(value, name)
if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || ~(value > 0) || isinf(value)
    error('korvane:cluster:option', 'korvane_cluster: %s must be a positive number', name);
end
end

function checkFraction(value, name)
if ~isnumeric(value) || ~isreal(value) || ~isscalar(value) || ~(value >= 0 && value <= 1)
    error('korvane:cluster:option', 'korvane_cluster: %s must be a number from 0 to 1', name);
end
end

function checkData(data)
if ~isa(data, 'double') || ~isreal(data) || issparse(data) || ndims(data) ~= 2 || isempty(data)
    error('korvane:cluster:data', ...
          'korvane_cluster: DATA must be a real, full, 2-D double matrix with a point in each row');
end
if any(~isfinite(data(:)))
    error('korvane:cluster:nonFinite', 'korvane_cluster: DATA holds NaN or Inf');
end
[n, m] = size(data);
if m > 80
    error('korvane:cluster:columns', ...
          'korvane_cluster: DATA has %d columns; korvane_f takes at most 80', m);
end
if n > 200000
    error('korvane:cluster:rows', ...
          'korvane_cluster: DATA has %d rows; korvane_f takes at most 200000', n);
end
if m > n
    warning('korvane:cluster:wide', ...
            'korvane_cluster: DATA has more columns (%d) than rows (%d): a point in each row? (perhaps DATA was meant transposed)', ...
            m, n);
end
end

function checkBounds(bounds, m)
if isempty(bounds)
    return;
end
if ~isnumeric(bounds) || ~isreal(bounds) || ~isequal(size(bounds), [2 m]) || ...
   any(~isfinite(bounds(:))) || any(bounds(1, :) > bounds(2, :))
    error('korvane:cluster:bounds', ...
          'korvane_cluster: Bounds must be 2-by-%d, [lower; upper], finite, lower <= upper', m);
end
end

function radii = checkRadii(radii, m)
if ~isnumeric(radii) || ~isreal(radii) || ~(isscalar(radii) || isequal(size(radii), [1 m]) || ...
                                            isequal(size(radii), [m 1]))
    error('korvane:cluster:radii', ...
          'korvane_cluster: RADII must be a scalar or a row of %d, one for each column of DATA', m);
end
radii = double(radii(:)');
if any(~(radii > 0)) || any(isinf(radii))
    error('korvane:cluster:radii', 'korvane_cluster: RADII must be positive and finite');
end
if isscalar(radii)
    radii = repmat(radii, 1, m);
end
end

%!test
%! % Two clusters far apart: one centre in each, every point labelled by its own.
%! rand ('seed', 1); randn ('seed', 1);
%! x = [randn(200, 2) * 0.3; randn(200, 2) * 0.3 + 6];
%! [c, sigmas, labels, p] = korvane_cluster (x, 0.3);
%! assert (size (c), [2 2]);
%! assert (sort (round (c(:, 1) / 6)), [0; 1]);
%! assert (labels(1:200) == labels(1));
%! assert (labels(201:400) == labels(201));
%! assert (labels(1) != labels(201));
%! assert (size (p), [400 1]);
%! assert (sigmas, 0.3 * (max (x) - min (x)) / sqrt (8), 1e-12);

%!test
%! % One point: its own centre, potential 1 (and wider than tall).
%! warning ('off', 'korvane:cluster:wide', 'local');
%! [c, s, l, p] = korvane_cluster ([3 4], 0.5);
%! assert (c, [3 4]);
%! assert (l, 1);
%! assert (p, 1);

%!error <DATA holds NaN> korvane_cluster ([1 2; NaN 3], 0.5)
%!error <RADII must be positive> korvane_cluster ([1 2; 3 4], 0)
%!error <unknown option> korvane_cluster ([1 2; 3 4], 0.5, 'Radius', 1)
%!warning <more columns> korvane_cluster ([1 2 3; 4 5 6], 0.5);

%!demo
%! % Three clusters in the plane: the centres found, and a point of each.
%! rand ('seed', 2); randn ('seed', 2);
%! x = [randn(150, 2) * 0.4; randn(150, 2) * 0.4 + [4 0]; randn(150, 2) * 0.4 + [2 3]];
%! [centres, sigmas, labels] = korvane_cluster (x, 0.25);
%! printf ('%d centres:\n', rows (centres));
%! disp (centres);
%! printf ('points per cluster: %s\n', mat2str (accumarray (labels, 1)'));
