function [centres, sigmas, labels, potentials, radii, model] = korvane_cluster(data, radii, varargin)
%KORVANE_CLUSTER  Cluster centres by subtractive clustering, on korvane_potentials.
%
%   CENTRES = KORVANE_CLUSTER(DATA) finds cluster centres among the points
%   in the rows of DATA (N-by-M, any N, M up to 80) by subtractive
%   clustering as S. Chiu described it (J. Intelligent & Fuzzy Systems 2(3),
%   1994), with radii chosen from the data (below).
%
%   CENTRES = KORVANE_CLUSTER(DATA, RADII) takes the radius of a cluster's
%   influence: a scalar for every column, or a 1-by-M row, each as a
%   fraction of that column's range (also as the option 'Radius' or
%   'Radii', RADII; given both ways it is refused).  Smaller radii give more, smaller
%   clusters.  Radii above 1 are allowed, and with many columns they are
%   needed: distances are measured over all the columns together (the
%   squared distance in units of the radii adds up over the M columns), so
%   that a radius that suits 2 columns gives every point a cluster of its
%   own in 60.  Usual radii grow about as sqrt(M): about 0.25 * sqrt(M)
%   (0.35 for 2 columns, 0.9 for 13, 1.4 for 30, 2 for 64).  RADII 'auto'
%   (or omitted, or []) chooses one radius for every column from the data:
%       0.7 * the median distance between two points of the scaled data
%   (over up to 500 points spread evenly through DATA).  On the real and
%   generated sets of docs/clustering.md it found between 2 and 10 centres,
%   as many as the classes or close to it.
%
%   The data are scaled to [0, 1] in each column by its bounds (a column
%   whose bounds are equal is only shifted), and the potential of every
%   point is computed by KORVANE_POTENTIALS with the scale factors 1./RADII.
%   Then, again and again, the point of highest potential P (ties: the
%   lowest index) is the candidate:
%     - above Accept times the first centre's potential P1, it is a centre;
%     - below Reject times P1, the search ends;
%     - in between, it is a centre when D + P/P1 >= 1, D being its distance
%       to the nearest centre so far in units of the radii ("far enough
%       from the centres so far"; the first candidate is always a centre,
%       Accept 1 included); otherwise its potential is set to 0 and the
%       next candidate is taken.
%   Each new centre c takes its influence off every potential:
%       P(i) = P(i) - P(c) * exp(-4 * sum over j of (x(i,j)/rb(j) - x(c,j)/rb(j))^2)
%   with rb = Squash * RADII, x the scaled data.  These steps are compiled
%   (KORVANE_CENTRES): memory grows as N*M, time as N*M per centre.
%
%   [CENTRES, SIGMAS, LABELS, POTENTIALS, RADII] = KORVANE_CLUSTER(...) also
%   returns
%     CENTRES     C-by-M: the centres, rows of DATA, in the order found
%     SIGMAS      1-by-M: one width in each column, shared by every cluster:
%                 RADII .* range / sqrt(8), in the data's units (the
%                 Gaussian that a radius is)
%     LABELS      N-by-1: the nearest centre of each point, in the distance
%                 scaled by 1./RADII (ties to the lower label)
%     POTENTIALS  N-by-1: the potentials of the scaled data, as
%                 KORVANE_POTENTIALS (and KORVANE_F) give them (with
%                 'Sample', their estimates)
%     RADII       1-by-M: the radii used (those chosen, for 'auto')
%     MODEL       what KORVANE_ASSIGN needs to label new points: a struct
%                 of the centres, sigmas and radii, the bounds the data
%                 were scaled by (lower and upper, 1-by-M each) and the
%                 Squash; KORVANE_ASSIGN(MODEL, DATA) gives LABELS
%
%   Options, as name-value pairs (names are text, in any case):
%     'Squash'      radius of the influence taken off, times RADII (1.5)
%     'Accept'      fraction of P1 above which a candidate is a centre (0.5)
%     'Reject'      fraction of P1 below which the search ends (0.15)
%     'Bounds'      2-by-M [lower; upper] to scale the data by, instead of
%                   each column's minimum and maximum (a warning when the
%                   data lie outside them); or 'robust': each column's
%                   least and greatest value within 3 interquartile
%                   ranges of its quartiles, so that a few far points
%                   (glitches, outliers) do not squeeze the others into a
%                   corner of [0, 1]; the points beyond are clustered as
%                   any other, without a warning; data without such points
%                   keep their minimum and maximum
%     'MaxCentres'  the most centres to find (Inf); a warning when reached
%     'Threads'     threads for the potentials (every CPU; 1: the calling
%                   thread alone)
%     'Progress'    the potentials' progress line: true, false or 'auto'
%                   (shown where a person watches, a terminal or the GUI,
%                   when they take more than about 2 s)
%     'Verbose'     the same as 'Progress' true or false (kept for older
%                   code, which used it to see korvane_f's lines)
%     'Missing'     'omit': the rows of DATA that hold NaN take no part;
%                   their labels and potentials are NaN (the centres,
%                   radii and model are those of the other rows).
%                   'refuse' (the default): NaN is refused, the element
%                   named.
%     'Sample'      K: the potentials estimated from K reference rows
%                   spread evenly through DATA (rows round(linspace(1, N,
%                   K))), each point's sum over them times N/K, instead of
%                   the sum over all N (N*K work instead of N^2); then the
%                   steps and the labels on all N points as without it.
%                   'auto': every row up to 20000, then 8000 (on Gaussian
%                   mixtures and on clusters of 40 % down to 0.5 % of the
%                   points the same centres and labels as the exact call;
%                   docs/clustering.md).  Inf (the default): exact.
%
%   Warnings, each with its identifier: 'korvane:cluster:manyCentres' when
%   every point or more than half of them become centres, of 10 or more
%   (the radii are too small), 'korvane:cluster:oneCentre' when one centre takes 10 or more
%   points that are not all equal (perhaps too large),
%   'korvane:cluster:maxCentres', 'korvane:cluster:outsideBounds' and
%   'korvane:cluster:wide' (more columns than rows: perhaps DATA was meant
%   transposed).
%
%   DATA must be real, full, 2-D and numeric (or logical: single and
%   integer data are taken as doubles), without Inf, and without NaN
%   unless 'Missing', 'omit' (the first such element is named).  Refused too:
%   Bounds so narrow that the scaled data overflow ('korvane:cluster:bounds'),
%   and RADII so small that the scaled data divided by them (or by Squash
%   times them) overflow, or so large that the sigmas do
%   ('korvane:cluster:radii').  Time: the
%   potentials take N^2 * M / (threads) work (docs/clustering.md has
%   figures); the steps after them N * M per centre.
%
%   Example:
%       x = [randn(300, 2); randn(300, 2) + 6];
%       [centres, sigmas, labels] = korvane_cluster(x, 0.3);
%       size(centres, 1)        % 2 clusters
%
%   docs/clustering.md has the measurements (with the Octave package, in
%   its doc folder: fullfile(pkg('list', 'korvane'){1}.dir, 'doc')).
%
%   See also KORVANE_ASSIGN, KORVANE_POTENTIALS, KORVANE_CENTRES, KORVANE_F.

% Written in the syntax common to MATLAB and Octave.
if nargin < 1
    error('korvane:cluster:arguments', 'korvane_cluster: takes DATA, then RADII and options');
end
if nargin < 2
    radii = [];
end
% An option's name in the place of RADII begins the options.
pairs = varargin;
radiiText = asText(radii);
if ischar(radiiText) && size(radiiText, 1) == 1 && any(strcmpi(radiiText, optionNames()))
    pairs = [{radii}, varargin];
    radii = [];
end
options = parseOptions(pairs);
given = radii; % in RADII's place
if options.radiiGiven
    if ~isempty(radii)
        error('korvane:cluster:option', ...
              'korvane_cluster: RADII given twice, in its place and as ''%s''', options.radiiName);
    end
    radii = options.radii;
end
if options.omitMissing
    % The rows with NaN take no part: the call on the others, whose labels
    % and potentials go to their rows, NaN in the others'.
    data = checkData(data, true);
    missing = any(isnan(data), 2);
    if all(missing)
        error('korvane:cluster:nonFinite', 'korvane_cluster: every row of DATA holds NaN');
    end
    named = cellfun(@(a) ischar(asText(a)) && strcmpi(asText(a), 'missing'), pairs);
    named = named | [false, named(1:end - 1)];
    [centres, sigmas, kept, left, radii, model] = korvane_cluster(data(~missing, :), given, ...
                                                                  pairs{~named});
    labels = NaN(size(data, 1), 1);
    labels(~missing) = kept;
    potentials = NaN(size(data, 1), 1);
    potentials(~missing) = left;
    return;
end
data = checkData(data, false);
[n, m] = size(data);
robust = ischar(options.bounds);
if ~robust
    checkBounds(options.bounds, m);
end

% Scaled to [0, 1] by the bounds; a column of one value only shifted.  A
% column whose range overflows (finite data of both signs near realmax) is
% scaled by halves.
if isempty(options.bounds)
    low = min(data, [], 1);
    high = max(data, [], 1);
elseif robust
    % Each column's least and greatest value within Tukey's far fences: a
    % few far points do not set the scale, and are clustered as any other.
    [low, high] = fencedBounds(data);
else
    low = options.bounds(1, :);
    high = options.bounds(2, :);
    if any(any(bsxfun(@lt, data, low) | bsxfun(@gt, data, high)))
        warning('korvane:cluster:outsideBounds', ...
                'korvane_cluster: some of DATA lie outside Bounds, so outside [0, 1] once scaled');
    end
end
[x, range, halved] = scaledByBounds(data, low, high);
if any(~isfinite(x(:)))
    error('korvane:cluster:bounds', ...
          'korvane_cluster: DATA scaled by Bounds overflow: the Bounds are too narrow for the data');
end

radii = checkRadii(radii, m, x);
% Each coordinate is divided by its radius, and by Squash times it: where a
% quotient overflows, a point's distance to itself would be NaN.
largest = max(abs(x), [], 1);
if any(~isfinite(largest ./ radii)) || any(~isfinite(largest ./ (options.squash * radii)))
    error('korvane:cluster:radii', ...
          ['korvane_cluster: RADII, or Squash times RADII, are too small for the scaled data: ' ...
           'the data divided by them overflow']);
end

% The widths, in the units of the data.
halfRange = high / 2 - low / 2;
halfRange(halfRange == 0) = 0.5;
sigmas = radii .* range / sqrt(8);
sigmas(halved) = radii(halved) .* halfRange(halved) / sqrt(2);
% Where the product overflows, the other order; a width beyond realmax is
% refused.
over = isinf(sigmas);
sigmas(over & ~halved) = radii(over & ~halved) / sqrt(8) .* range(over & ~halved);
sigmas(over & halved) = radii(over & halved) / sqrt(2) .* halfRange(over & halved);
if any(isinf(sigmas))
    error('korvane:cluster:radii', ...
          'korvane_cluster: RADII are too large for the range of the data: the sigmas overflow');
end

% The potentials of the scaled data, from korvane_potentials.
% (Without 'Threads', korvane_potentials takes every CPU itself.)
threads = {};
if options.threads > 0
    threads = {'Threads', options.threads};
end
k = sampleSize(options.sample, n);
if k < n
    % Estimated from k reference rows spread evenly through the data: the
    % sum over them, times n / k, stands for the sum over every point.
    reference = unique(round(linspace(1, n, k)));
    p = korvane_potentials(x(reference, :), 1 ./ radii, 'At', x, threads{:}, ...
                           'Progress', options.progress) * (n / numel(reference));
else
    p = korvane_potentials(x, 1 ./ radii, threads{:}, 'Progress', options.progress);
end
potentials = p(:);

% The subtractive steps and the labels, compiled.
[picked, labels] = korvane_centres(x, potentials, radii, options.squash, options.accept, ...
                                   options.reject, options.maxCentres);
centres = data(picked, :);
warnAboutCount(numel(picked), n, options, x);
model = struct('centres', centres, 'sigmas', sigmas, 'radii', radii, 'lower', low, ...
               'upper', high, 'squash', options.squash);
end

function warnAboutCount(c, n, options, x)
if c == options.maxCentres && c < n
    warning('korvane:cluster:maxCentres', ...
            'korvane_cluster: stopped at MaxCentres (%d centres); there may be more', c);
elseif c == n && n >= 10
    warning('korvane:cluster:manyCentres', ...
            ['korvane_cluster: every point (%d) is a centre: the radii are too small for the data.  ' ...
             'With many columns radii must be larger (they grow about as sqrt(M)); try larger ' ...
             'radii, or omit them to have them chosen'], n);
elseif c > n / 2 && n >= 10
    warning('korvane:cluster:manyCentres', ...
            ['korvane_cluster: %d centres for %d points: the radii are too small for the data.  ' ...
             'Try larger radii, or omit them to have them chosen'], c, n);
elseif c == 1 && n >= 10 && options.maxCentres > 1 && any(any(bsxfun(@ne, x, x(1, :))))
    warning('korvane:cluster:oneCentre', ...
            ['korvane_cluster: one centre takes all %d points: if the data hold more than one ' ...
             'cluster, try smaller radii'], n);
end
end

function names = optionNames()
names = {'Squash', 'Accept', 'Reject', 'Bounds', 'MaxCentres', 'Threads', 'Progress', 'Verbose', ...
         'Sample', 'Radius', 'Radii', 'Missing'};
end

function options = parseOptions(pairs)
options = struct('squash', 1.5, 'accept', 0.5, 'reject', 0.15, 'bounds', [], 'maxCentres', Inf, ...
                 'threads', 0, 'progress', 'auto', 'sample', Inf, 'radii', [], ...
                 'radiiGiven', false, 'radiiName', '', 'omitMissing', false);
if mod(numel(pairs), 2) ~= 0
    error('korvane:cluster:option', 'korvane_cluster: options come as name-value pairs');
end
for k = 1:2:numel(pairs)
    name = asText(pairs{k});
    value = pairs{k + 1};
    if ~ischar(name) || size(name, 1) ~= 1
        error('korvane:cluster:option', 'korvane_cluster: an option name must be text');
    end
    switch lower(name)
        case 'squash'
            options.squash = positive(value, 'Squash');
        case 'accept'
            options.accept = fraction(value, 'Accept');
        case 'reject'
            options.reject = fraction(value, 'Reject');
        case 'bounds'
            value = asText(value);
            if ischar(value) && strcmpi(value, 'robust')
                options.bounds = 'robust';
            elseif ~(isnumeric(value) || islogical(value)) || ~isreal(value) || issparse(value)
                error('korvane:cluster:bounds', ...
                      ['korvane_cluster: Bounds must be a numeric 2-by-M matrix [lower; upper] ' ...
                       'or ''robust''']);
            else
                options.bounds = double(value);
            end
        case 'maxcentres'
            if ~realScalar(value) || ~(value >= 1) || (value ~= floor(value) && ~isinf(value))
                error('korvane:cluster:option', ...
                      'korvane_cluster: MaxCentres must be a whole number from 1 up, or Inf');
            end
            options.maxCentres = double(value);
        case 'threads'
            if ~realScalar(value) || ~(value >= 1) || value ~= floor(value) || isinf(value)
                error('korvane:cluster:option', ...
                      'korvane_cluster: Threads must be a whole number from 1 up');
            end
            options.threads = double(value);
        case {'progress', 'verbose'}
            options.progress = progressValue(asText(value), name);
        case 'missing'
            value = asText(value);
            if ~(ischar(value) && any(strcmpi(value, {'omit', 'refuse'})))
                error('korvane:cluster:option', ...
                      'korvane_cluster: Missing must be ''omit'' or ''refuse''');
            end
            options.omitMissing = strcmpi(value, 'omit');
        case {'radius', 'radii'}
            % Checked as RADII in its place is.
            options.radii = value;
            options.radiiGiven = true;
            options.radiiName = name;
        case 'sample'
            value = asText(value);
            if ischar(value) && strcmpi(value, 'auto')
                options.sample = 'auto';
            elseif realScalar(value) && value >= 1 && (value == floor(value) || isinf(value))
                options.sample = double(value);
            else
                error('korvane:cluster:option', ...
                      'korvane_cluster: Sample must be a whole number from 1 up, Inf or ''auto''');
            end
        otherwise
            error('korvane:cluster:option', 'korvane_cluster: unknown option ''%s''', name);
    end
end
if options.reject > options.accept
    error('korvane:cluster:option', 'korvane_cluster: Reject (%g) must not exceed Accept (%g)', ...
          options.reject, options.accept);
end
end

function value = progressValue(value, name)
if ischar(value) && strcmpi(value, 'auto') && strcmpi(name, 'progress')
    value = 'auto';
elseif realScalar(value) && (value == 0 || value == 1)
    value = logical(value);
else
    error('korvane:cluster:option', 'korvane_cluster: %s must be true or false%s', name, ...
          repmat(' or ''auto''', 1, strcmpi(name, 'progress')));
end
end

function value = asText(value)
% A MATLAB string scalar as char; anything else as it is.
if isstring(value) && isscalar(value)
    value = char(value);
end
end

function ok = realScalar(value)
ok = (isnumeric(value) || islogical(value)) && isreal(value) && isscalar(value) && ...
     ~issparse(value) && ~isnan(double(value));
end

function value = positive(value, name)
if ~realScalar(value) || ~(value > 0) || isinf(value)
    error('korvane:cluster:option', 'korvane_cluster: %s must be a positive number', name);
end
value = double(value);
end

function value = fraction(value, name)
if ~realScalar(value) || ~(value >= 0 && value <= 1)
    error('korvane:cluster:option', 'korvane_cluster: %s must be a number from 0 to 1', name);
end
value = double(value);
end

function data = checkData(data, nanAllowed)
% DATA as doubles, of any numeric or logical class; NaN allowed or not.
if ~(isnumeric(data) || islogical(data)) || ~isreal(data) || issparse(data) || ndims(data) ~= 2 || ...
   isempty(data)
    error('korvane:cluster:data', ...
          'korvane_cluster: DATA must be a real, full, 2-D numeric matrix with a point in each row');
end
data = double(data);
bad = find(isinf(data) | (isnan(data) & ~nanAllowed), 1);
if ~isempty(bad)
    [i, j] = ind2sub(size(data), bad);
    error('korvane:cluster:nonFinite', ...
          'korvane_cluster: DATA(%d,%d) is %s; every element must be finite%s', i, j, ...
          num2str(data(bad)), repmat(' (or NaN, with ''Missing'', ''omit'')', 1, isnan(data(bad))));
end
[n, m] = size(data);
if m > 80
    error('korvane:cluster:columns', ...
          'korvane_cluster: DATA has %d columns; korvane_potentials takes at most 80', m);
end
if m > n
    warning('korvane:cluster:wide', ...
            'korvane_cluster: DATA has more columns (%d) than rows (%d): a point in each row? (perhaps DATA was meant transposed)', ...
            m, n);
end
end

function [low, high] = fencedBounds(data)
% 'Bounds', 'robust': each column's least and greatest value within
% Tukey's far fences, 3 interquartile ranges beyond the quartiles (order
% statistics, no interpolation).  Gaussian data have no value beyond them
% but once in about 400000, so clean data keep their minimum and maximum;
% a column whose quartiles are equal keeps them too.
n = size(data, 1);
sorted = sort(data, 1);
q1 = sorted(1 + round(0.25 * (n - 1)), :);
q3 = sorted(1 + round(0.75 * (n - 1)), :);
spread = q3 - q1;
low = sorted(1, :);
high = sorted(end, :);
for j = find(spread > 0)
    inside = sorted(sorted(:, j) >= q1(j) - 3 * spread(j) & sorted(:, j) <= q3(j) + 3 * spread(j), j);
    low(j) = inside(1);
    high(j) = inside(end);
end
end

function checkBounds(bounds, m)
if isempty(bounds)
    return;
end
if ~isequal(size(bounds), [2 m]) || any(~isfinite(bounds(:))) || any(bounds(1, :) > bounds(2, :))
    error('korvane:cluster:bounds', ...
          'korvane_cluster: Bounds must be 2-by-%d, [lower; upper], finite, lower <= upper', m);
end
end

function k = sampleSize(sample, n)
% The reference rows of the potentials: all n (exact) unless Sample asks
% for fewer.
k = n;
if ischar(sample)
    k = min(n, autoSample(n));
elseif sample < n
    k = sample;
end
end

function k = autoSample(n)
% The reference rows of 'Sample', 'auto' (docs/clustering.md measures
% them): every row up to 20000, then 8000.
k = n;
if n > 20000
    k = 8000;
end
end

function radii = checkRadii(radii, m, x)
radii = asText(radii);
if isempty(radii) || (ischar(radii) && strcmpi(radii, 'auto'))
    radii = repmat(chosenRadius(x), 1, m);
    return;
end
if ~(isnumeric(radii) || islogical(radii)) || ~isreal(radii) || issparse(radii) || ...
   ~(isscalar(radii) || isequal(size(radii), [1 m]) || isequal(size(radii), [m 1]))
    error('korvane:cluster:radii', ...
          ['korvane_cluster: RADII must be ''auto'', a number, or a row of %d numbers, one for ' ...
           'each column of DATA'], m);
end
radii = double(radii(:)');
% Below realmin, 1./RADII would not be finite.
if any(~(radii >= realmin)) || any(isinf(radii))
    error('korvane:cluster:radii', ...
          'korvane_cluster: RADII must be positive and finite, and at least realmin (%g)', realmin);
end
if isscalar(radii)
    radii = repmat(radii, 1, m);
end
end

function r = chosenRadius(x)
% 0.7 times the median distance between two of up to 500 points spread
% evenly through the rows of the scaled data x (not the random generator's:
% the same data always get the same radius).  One point, or points all
% equal: 0.5.
n = size(x, 1);
sample = x(unique(round(linspace(1, n, min(n, 500)))), :);
k = size(sample, 1);
% Data scaled far beyond [0, 1] (by narrow Bounds) measured in units of
% their largest, so that the squares do not overflow.
unit = max(abs(sample(:)));
if ~(unit > 2 ^ 500)
    unit = 1;
end
sample = sample / unit;
squares = sum(sample .^ 2, 2);
% The squared distances of the pairs, from their dot products.
d = bsxfun(@plus, squares, squares') - 2 * (sample * sample');
d = max(d(triu(true(k), 1)), 0);
r = 0.5;
if ~isempty(d) && median(d) > 0
    r = 0.7 * sqrt(median(d)) * unit;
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

%!error <DATA\(2,1\) is NaN> korvane_cluster ([1 2; NaN 3], 0.5)
%!test
%! % Rows with NaN left out: NaN labels and potentials, the rest clustered.
%! x = [0 0; 0.1 0; NaN 1; 5 5; 5.1 5];
%! [c, s, labels, p] = korvane_cluster (x, 0.3, 'Missing', 'omit');
%! assert (isnan (labels(3)) && isnan (p(3)));
%! assert (c, korvane_cluster (x([1 2 4 5], :), 0.3));
%!error <RADII must be positive> korvane_cluster ([1 2; 3 4], 0)
%!error <unknown option> korvane_cluster ([1 2; 3 4], 0.5, 'Radios', 1)
%!error <RADII given twice> korvane_cluster ([1 2; 3 4], 0.5, 'Radius', 1)
%!test
%! % The radius by name: the same call as in its place.
%! x = [0 0; 0.1 0; 5 5; 5.1 5];
%! assert (korvane_cluster (x, 'Radius', 0.3), korvane_cluster (x, 0.3));
%!warning <more columns> korvane_cluster ([1 2 3; 4 5 6], 0.5);

%!demo
%! % Three clusters in the plane: the centres found, and a point of each.
%! rand ('seed', 2); randn ('seed', 2);
%! x = [randn(150, 2) * 0.4; randn(150, 2) * 0.4 + [4 0]; randn(150, 2) * 0.4 + [2 3]];
%! [centres, sigmas, labels] = korvane_cluster (x, 0.25);
%! printf ('%d centres:\n', rows (centres));
%! disp (centres);
%! printf ('points per cluster: %s\n', mat2str (accumarray (labels, 1)'));
