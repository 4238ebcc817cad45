function failures = run_cluster_tests()
% korvane_cluster against reference_cluster, the same steps written out
% point by point, on small sets; its edge cases, options, the iris data and
% its refusals.  Prints "N passed, N failed" and returns the number of
% failures.  Needs korvane_f and korvane_cluster on the path.
here = fileparts(mfilename('fullpath'));
addpath(fullfile(here, '..', '..', 'examples'));
results = [0 0];
rng(7);
% The warnings about the number of centres are checked below; elsewhere
% they would only clutter the log.
quiet = warning('off', 'korvane:cluster:manyCentres');
warning('off', 'korvane:cluster:oneCentre');

% Random sets of a few clusters and some noise, of several shapes, with
% one radius for all columns or one each, and other options.
% {points per cluster, clusters, columns, radii, squash, accept, reject}
cases = {
    40, 3, 2, 0.3, 1.5, 0.5, 0.15
    30, 4, 3, [0.2 0.3 0.4], 1.5, 0.5, 0.15
    25, 2, 1, 0.25, 1.25, 0.6, 0.2
    20, 5, 5, 0.5, 2.0, 0.5, 0.05
    15, 3, 2, 0.15, 1.5, 0.8, 0.5
};
for c = 1:size(cases, 1)
    [per, k, m, radii, squash, accept, reject] = cases{c, :};
    data = [];
    for g = 1:k
        data = [data; repmat(3 * rand(1, m), per, 1) + 0.2 * randn(per, m)]; %#ok<AGROW>
    end
    data = [data; 3 * rand(round(per / 2), m)]; %#ok<AGROW>
    r = radii;
    if isscalar(r)
        r = repmat(r, 1, m);
    end
    [picked, labels] = reference_cluster(data, r, squash, accept, reject);
    [centres, sigmas, l, p] = korvane_cluster(data, radii, 'Squash', squash, 'Accept', accept, ...
                                              'Reject', reject);
    what = sprintf('case %d (%d points, %d columns)', c, size(data, 1), m);
    results = tally(results, isequal(centres, data(picked, :)), [what ': other centres']);
    results = tally(results, isequal(l, labels), [what ': other labels']);
    span = max(data) - min(data);
    results = tally(results, max(abs(sigmas - r .* span / sqrt(8))) <= 1e-12 * max(span), ...
                    [what ': other widths']);
    scaled = (data - repmat(min(data), size(data, 1), 1)) ./ repmat(span, size(data, 1), 1);
    results = tally(results, same_bits(p, reference_potentials(scaled, repmat(1 ./ r, size(data, 1), 1))'), ...
                    [what ': the potentials are not korvane_f''s of the scaled data']);
end

% Given bounds scale the data instead of their own minimum and maximum.
data = 10 * rand(60, 2);
[c1, s1, l1] = korvane_cluster(data, 0.3, 'Bounds', [0 0; 20 10]);
[c2, s2, l2] = korvane_cluster(data ./ repmat([20 10], 60, 1), 0.3, 'Bounds', [0 0; 1 1]);
results = tally(results, isequal(l1, l2) && isequal(c1 ./ repmat([20 10], size(c1, 1), 1), c2) && ...
                max(abs(s1 - s2 .* [20 10])) < 1e-12, 'Bounds do not scale the data');

% Bounds with lower bounds other than zero: the data scaled by hand.
data = [2 + 20 * rand(50, 1), -5 + 10 * rand(50, 1)];
[c1, s1, l1, p1] = korvane_cluster(data, 0.3, 'Bounds', [2 -5; 22 5]);
byHand = (data - repmat([2 -5], 50, 1)) ./ repmat([20 10], 50, 1);
[c2, s2, l2, p2] = korvane_cluster(byHand, 0.3, 'Bounds', [0 0; 1 1]);
results = tally(results, isequal(l1, l2) && same_bits(p1, p2) && size(c1, 1) == size(c2, 1), ...
                'Bounds: the lower bounds are not those given');
% A column whose bounds are equal is only shifted: it adds nothing.
data = [rand(40, 1), 3 * ones(40, 1)];
[c1, s1, l1, p1] = korvane_cluster(data, 0.3, 'Bounds', [0 3; 1 3]);
[c2, s2, l2, p2] = korvane_cluster(data(:, 1), 0.3, 'Bounds', [0; 1]);
results = tally(results, isequal(l1, l2) && same_bits(p1, p2) && isequal(c1(:, 1), c2), ...
                'Bounds equal in a column: not only shifted');

% The first candidate is always a centre, even with Accept 1 (no
% potential lies above 1 · P1, and no centre is near it yet).
data = [randn(30, 2); randn(30, 2) + 5];
[c, s, l] = korvane_cluster(data, 0.3, 'Accept', 1, 'Reject', 0.15);
[picked, labels] = reference_cluster(data, [0.3 0.3], 1.5, 1, 0.15);
results = tally(results, ~isempty(c) && isequal(c, data(picked, :)) && isequal(l, labels), ...
                'Accept 1: not the reference''s centres (the first one always taken)');
% A candidate exactly at Reject · P1 goes on to the test of its distance:
% four equal points (potential 4) and two far from them (potential 2, the
% terms between them underflow) give two centres with Reject 0.5.
[c, s, l, p] = korvane_cluster([zeros(4, 2); ones(2, 2)], 0.1, 'Accept', 0.6, 'Reject', 0.5);
results = tally(results, isequal(p, [4; 4; 4; 4; 2; 2]) && isequal(c, [0 0; 1 1]), ...
                'a candidate at exactly Reject times P1 ends the search');

% Edge cases.  (One point of two columns is also wider than tall.)
state = warning('off', 'korvane:cluster:wide');
[c, s, l, p] = korvane_cluster([3 4], 0.5);
warning(state);
results = tally(results, isequal(c, [3 4]) && isequal(l, 1) && isequal(p, 1), 'one point');
[c, s, l, p] = korvane_cluster(repmat([1 2 3], 7, 1), 0.4);
results = tally(results, isequal(c, [1 2 3]) && isequal(l, ones(7, 1)) && isequal(p, 7 * ones(7, 1)), ...
                'all points equal: one centre, every label 1, every potential 7');
results = tally(results, isequal(s, 0.4 * [1 1 1] / sqrt(8)), ...
                'a column of one value: only shifted, its width the radius''s');
% Three tight clusters and one point far from all: no centre of its own.
data = [repmat([0 0], 30, 1) + 0.01 * randn(30, 2); repmat([1 0], 30, 1) + 0.01 * randn(30, 2); ...
        repmat([0 1], 30, 1) + 0.01 * randn(30, 2); 1 1];
[c, s, l] = korvane_cluster(data, 0.2);
results = tally(results, size(c, 1) == 3 && ~any(all(c == repmat([1 1], 3, 1), 2)), ...
                'a point alone is no centre');
results = tally(results, l(end) == l(61) || l(end) == l(31), 'a point alone goes to a near centre');
% A cluster of one: two points far apart (in one column) are each a centre.
[c, s, l] = korvane_cluster([0 5; 10 5], 0.3);
results = tally(results, isequal(c, [0 5; 10 5]) && isequal(l, [1; 2]), 'two points apart: a centre each');
% Points placed in mirror image (exactly, after scaling): the two of the
% highest potential tie, and the lower index is the first centre.
[c, s, l, p] = korvane_cluster([0; 1; 3; 4], 0.3);
results = tally(results, p(2) == p(3) && p(2) > p(1) && c(1) == 1, 'ties: the lowest index first');
% A point halfway between two centres is labelled with the lower one.
[c, s, l] = korvane_cluster([zeros(10, 1); ones(10, 1); 0.5], 0.2);
results = tally(results, isequal(c, [0; 1]) && l(end) == 1 && isequal(l(1:20), [ones(10, 1); 2 * ones(10, 1)]), ...
                'labels: a tie goes to the lower label');
% Accept 0 takes every candidate; Reject 0 never ends the search early.
[c, s, l] = korvane_cluster([0 0; 1 0; 0.5 0], 0.1, 'Accept', 0, 'Reject', 0);
results = tally(results, size(c, 1) == 3 && isequal(l, [1; 2; 3]), 'Accept 0 takes every candidate');

% The potentials' progress line, shown when asked ('Verbose' as of old, or
% 'Progress'); the same centres on one thread as on all.
x = rand(300, 2);
silent = progressShown(x, {});
loud = progressShown(x, {'Verbose', true});
asked = progressShown(x, {'Progress', true});
results = tally(results, isempty(strfind(silent, '% done')) && ~isempty(strfind(loud, '% done')) && ...
                ~isempty(strfind(asked, '% done')), ...
                'Verbose and Progress show the progress line, and only they');
[c1, s1, l1, p1] = korvane_cluster(x, 0.3);
[c2, s2, l2, p2] = korvane_cluster(x, 0.3, 'Threads', 1);
results = tally(results, isequal(c1, c2) && isequal(l1, l2) && same_bits(p1, p2), 'Threads 1: other results');

% The iris data: three centres, one of each species.
[meas, species] = iris_data();
[c, s, l] = korvane_cluster(meas, 0.5);
of = cell(size(c, 1), 1);
for k = 1:size(c, 1)
    of{k} = species{find(all(meas == repmat(c(k, :), 150, 1), 2), 1)};
end
results = tally(results, size(c, 1) == 3 && numel(unique(of)) == 3, ...
                'iris: not three centres, one of each species');
results = tally(results, all(l(strcmp(species, 'setosa')) == l(1)), 'iris: the setosa flowers apart');

% Refusals, each with its identifier.
% {arguments, identifier}
refusals = {
    {['ab'; 'cd'], 0.5}, 'korvane:cluster:data'
    {{1, 2}, 0.5}, 'korvane:cluster:data'
    {[1 2; 3 4] + 1i, 0.5}, 'korvane:cluster:data'
    {sparse([1 2; 3 4]), 0.5}, 'korvane:cluster:data'
    {ones(2, 2, 2), 0.5}, 'korvane:cluster:data'
    {zeros(0, 2), 0.5}, 'korvane:cluster:data'
    {[1 2; NaN 3], 0.5}, 'korvane:cluster:nonFinite'
    {[1 2; Inf 3], 0.5}, 'korvane:cluster:nonFinite'
    {rand(100, 81), 0.5}, 'korvane:cluster:columns'
    {[1 2; 3 4], 0}, 'korvane:cluster:radii'
    {[1 2; 3 4], -1}, 'korvane:cluster:radii'
    {[1 2; 3 4], [0.5 0.5 0.5]}, 'korvane:cluster:radii'
    {[1 2; 3 4], NaN}, 'korvane:cluster:radii'
    {[1 2; 3 4], Inf}, 'korvane:cluster:radii'
    {[1 2; 3 4], 0.5, 'Radius', 1}, 'korvane:cluster:option'
    {[1 2; 3 4], 'auto', 'Radii', [1 1]}, 'korvane:cluster:option'
    {[1 2; 3 4], 'Radius', 0}, 'korvane:cluster:radii'
    {[1 2; 3 4], 'Radii', 'big'}, 'korvane:cluster:radii'
    {[1 2; 3 4], 'Radius'}, 'korvane:cluster:option'
    {[1 2; 3 4], 0.5, 'Squash'}, 'korvane:cluster:option'
    {[1 2; 3 4], 0.5, 'Squash', 0}, 'korvane:cluster:option'
    {[1 2; 3 4], 0.5, 'Accept', 1.5}, 'korvane:cluster:option'
    {[1 2; 3 4], 0.5, 'Accept', 0.2, 'Reject', 0.3}, 'korvane:cluster:option'
    {[1 2; 3 4], 0.5, 'Verbose', [true false]}, 'korvane:cluster:option'
    {[1 2; 3 4], 0.5, 'Bounds', [0 0 0; 1 1 1]}, 'korvane:cluster:bounds'
    {[1 2; 3 4], 0.5, 'Bounds', [1 1; 0 0]}, 'korvane:cluster:bounds'
    {[1 2; 3 4], 0.5, 'Bounds', 'tight'}, 'korvane:cluster:bounds'
    {}, 'korvane:cluster:arguments'
    {rand(20, 2), 1e-310}, 'korvane:cluster:radii'
    {rand(20, 2), 'big'}, 'korvane:cluster:radii'
    {rand(20, 2), {0.3}}, 'korvane:cluster:radii'
    {rand(20, 2), 0.3, 'Bounds', {0, 1}}, 'korvane:cluster:bounds'
    {rand(20, 2), 0.3, 'Bounds', struct('low', 0)}, 'korvane:cluster:bounds'
    {rand(20, 2), 0.3, 'Bounds', @sin}, 'korvane:cluster:bounds'
    {rand(20, 2), 0.3, 'Verbose', NaN}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'Verbose', 1i}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'Verbose', Inf}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'Progress', 'sometimes'}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'Squash', 'big'}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'MaxCentres', 0}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'MaxCentres', 2.5}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'Threads', 0}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 3, 1}, 'korvane:cluster:option'
    {[1 2; Inf 3], 0.5, 'Missing', 'omit'}, 'korvane:cluster:nonFinite'
    {[NaN 2; 1 NaN], 0.5, 'Missing', 'omit'}, 'korvane:cluster:nonFinite'
    {rand(20, 2), 0.3, 'Missing', 'drop'}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'Missing', 1}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'Sample', 0}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'Sample', 2.5}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'Sample', NaN}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'Sample', 'some'}, 'korvane:cluster:option'
    {rand(20, 2), 0.3, 'Sample', [10 20]}, 'korvane:cluster:option'
    {[0; 1; 0.5; 0.25], realmin, 'Squash', 0.1}, 'korvane:cluster:radii'
    {[0; 1; 0.5; 0.25], 0.3, 'Squash', 1e-310}, 'korvane:cluster:radii'
    {rand(20, 2) * 1e9, [], 'Bounds', [0 0; 1e-300 1e-300]}, 'korvane:cluster:bounds'
    {[0 0; 1 2] * 1e300, 1e300}, 'korvane:cluster:radii'
};
for k = 1:size(refusals, 1)
    [args, id] = refusals{k, :};
    got = '';
    try
        korvane_cluster(args{:});
    catch err
        got = err.identifier;
    end
    results = tally(results, strcmp(got, id), sprintf('refusal %d: %s, not %s', k, got, id));
end
% 'Bounds', 'robust': five glitches of 1e4 in the column that separates two
% clusters squeeze them together between the minimum and maximum, not
% between the bounds within Tukey's far fences; data without far points
% keep their minimum and maximum, so the same call.
x = [randn(1500, 2) * 0.5; randn(1500, 2) * 0.5 + [4 0]];
truth = [ones(1500, 1); 2 * ones(1500, 1)];
glitched = x;
glitched(100:600:3000, 1) = 1e4;
[~, ~, squeezed] = korvane_cluster(glitched);
lastwarn('');
[c, ~, l, ~, ~, model] = korvane_cluster(glitched, [], 'Bounds', 'robust');
[~, id] = lastwarn();
results = tally(results, adjusted_rand(squeezed, truth) < 0.5 && size(c, 1) == 2 && ...
                         adjusted_rand(l, truth) >= 0.95 && ~strcmp(id, 'korvane:cluster:outsideBounds') && ...
                         model.upper(1) < 10 && isequal(korvane_assign(model, glitched), l), ...
                sprintf('Bounds robust on glitches: %d centres, ARI %.3f (min and max: %.3f)', ...
                        size(c, 1), adjusted_rand(l, truth), adjusted_rand(squeezed, truth)));
[c1, ~, l1, p1] = korvane_cluster(x, 0.3, 'Bounds', 'robust');
[c2, ~, l2, p2] = korvane_cluster(x, 0.3);
results = tally(results, isequal(c1, c2) && isequal(l1, l2) && same_bits(p1, p2), ...
                'Bounds robust without far points: not the call by minimum and maximum');
% Missing values: refused with the first one named, or, with 'Missing',
% 'omit', their rows left out: the call on the other rows, NaN labels and
% potentials in theirs.
holes = [randn(60, 2) * 0.3; randn(60, 2) * 0.3 + 3];
holes([5 70 71], 1) = NaN;
holes(90, 2) = NaN;
message = '';
try
    korvane_cluster(holes, 0.3);
catch err
    message = err.message;
end
results = tally(results, ~isempty(strfind(message, 'DATA(5,1) is NaN')) && ...
                         ~isempty(strfind(message, '''Missing'', ''omit''')), ...
                ['NaN: not refused naming DATA(5,1): ' message]);
kept = ~any(isnan(holes), 2);
[c1, ~, l1, p1, r1, model] = korvane_cluster(holes, [], 'Missing', 'omit', 'Squash', 1.4);
[c2, ~, l2, p2, r2] = korvane_cluster(holes(kept, :), [], 'Squash', 1.4);
results = tally(results, isequal(c1, c2) && isequal(l1(kept), l2) && same_bits(p1(kept), p2) && ...
                         isequal(r1, r2) && all(isnan(l1(~kept))) && all(isnan(p1(~kept))) && ...
                         isequal(korvane_assign(model, holes(kept, :)), l2), ...
                '''Missing'', ''omit'': not the call on the rows without NaN');
[c5, ~, l5] = korvane_cluster(holes, 'Radius', 0.3, 'Missing', 'omit');
[c6, ~, l6] = korvane_cluster(holes(kept, :), 0.3);
results = tally(results, isequal(c5, c6) && isequal(l5(kept), l6), ...
                '''Missing'', ''omit'' with the radius by name: not the call on the rows without NaN');
[c3, ~, l3] = korvane_cluster(holes(kept, :), 0.3, 'MISSING', 'omit');
[c4, ~, l4] = korvane_cluster(holes(kept, :), 0.3);
results = tally(results, isequal(c3, c4) && isequal(l3, l4), '''Missing'', ''omit'' without NaN: another call');
% Any numeric or logical data, taken as doubles: the same call.
three = [randn(40, 2) * 0.2; randn(40, 2) * 0.2 + 2; randn(40, 2) * 0.2 + [2 0]];
counts = int16(round(three * 10));
[c1, ~, l1, p1] = korvane_cluster(counts, 0.3);
[c2, ~, l2, p2] = korvane_cluster(double(counts), 0.3);
results = tally(results, isequal(c1, c2) && isequal(l1, l2) && same_bits(p1, p2) && isa(c1, 'double'), ...
                'int16 data: not the call of their doubles');
[c1, ~, l1] = korvane_cluster(single(three), single(0.3));
[c2, ~, l2] = korvane_cluster(double(single(three)), 0.3);
results = tally(results, isequal(c1, c2) && isequal(l1, l2), 'single data: not the call of their doubles');
% The radius by name, in any place among the options: the call with it in
% its place.
[c1, ~, l1, p1, r1] = korvane_cluster(three, [0.2 0.3], 'Squash', 1.4);
[c2, ~, l2, p2, r2] = korvane_cluster(three, 'Squash', 1.4, 'Radii', [0.2 0.3]);
[c3, ~, l3, p3, r3] = korvane_cluster(three, 'RADIUS', [0.2 0.3], 'Squash', 1.4);
results = tally(results, isequal(c1, c2, c3) && isequal(l1, l2, l3) && same_bits(p1, p2) && ...
                         same_bits(p1, p3) && isequal(r1, r2, r3), ...
                'the radii by name: not the call with them in their place');
[~, ~, ~, ~, r4] = korvane_cluster(three, 'Radius', 'auto');
[~, ~, ~, ~, r5] = korvane_cluster(three);
results = tally(results, isequal(r4, r5), 'Radius ''auto'': not the radii chosen');
% A point in each column, perhaps transposed: a warning with its identifier.
lastwarn('');
state = warning('off', 'korvane:cluster:manyCentres');
shown = evalc('korvane_cluster([1 2 3; 4 5 6], 0.5);');
[~, id] = lastwarn();
results = tally(results, strcmp(id, 'korvane:cluster:wide') && ~isempty(strfind(shown, 'transposed')), ...
                'no warning for data wider than tall');
% Square data is not wider than tall.
lastwarn('');
evalc('korvane_cluster(rand(3, 3), 0.5);');
[~, id] = lastwarn();
warning(state);
results = tally(results, isempty(id), 'a warning for square data');

results = results + check_new_behaviour();
results = results + check_sample();
results = results + check_assign();
results = results + check_centres();
warning(quiet);
fprintf('korvane_cluster: %d passed, %d failed\n', results(1), results(2));
failures = results(2);
end

function shown = progressShown(x, options)
% What korvane_cluster writes to the command window.
shown = shown_by(@() korvane_cluster(x, 0.3, options{:}));
end

function [id, text] = warningOf(call)
% The identifier and text of the last warning call() gives ('' for none),
% with every warning of korvane_cluster on.
state = warning();
warning('on', 'all');
lastwarn('');
evalc('call();');
[text, id] = lastwarn();
warning(state);
end

function r = check_assign()
% korvane_assign with korvane_cluster's model: the call's own labels on
% its data, whatever scaled it (bounds, a column of one value, a column
% whose range overflows, points outside Bounds) and however the potentials
% came; new points to the nearest centre in the same distance; refusals.
r = [0 0];
randn('seed', 43); rand('seed', 43);
blobs = [randn(300, 3) * 0.4; randn(200, 3) * 0.4 + 3; randn(100, 3) * 0.4 + [3 0 -3]];
flat = [blobs(:, 1:2), 7 * ones(600, 1)];
% {what, data, radii, options}
calls = {
    'three blobs, radii chosen', blobs, [], {}
    'radii of their own', blobs, [0.2 0.3 0.4], {}
    'Bounds narrower than the data', blobs, 0.3, {'Bounds', [-1 -1 -4; 3 3 1]}
    'a column of one value', flat, 0.3, {}
    'a range that overflows', [0 1e308; 1 -1e308; 0.5 0; 0.2 5e307], 0.3, {}
    'Sample', blobs, 0.3, {'Sample', 50}
    'MaxCentres 2', blobs, 0.2, {'MaxCentres', 2}
    'Squash and Accept', blobs, 0.25, {'Squash', 1.2, 'Accept', 0.3}
    'a point halfway between two centres', [zeros(10, 1); ones(10, 1); 0.5], 0.25, {}
};
for k = 1:size(calls, 1)
    [what, data, radii, options] = calls{k, :};
    [c, ~, labels, ~, ~, model] = korvane_cluster(data, radii, options{:});
    [assigned, d] = korvane_assign(model, data);
    r = tally(r, isequal(assigned, labels) && isequal(size(d), [size(data, 1) 1]) && all(d >= 0), ...
              [what ': korvane_assign of the data is not korvane_cluster''s labels']);
end
% New points, inside and far outside the range: the nearest centre in the
% scaled distance, the squared distance its own.
[c, ~, ~, ~, radii, model] = korvane_cluster(blobs, 0.3);
fresh = [randn(50, 3) * 2 + 1.5; 100 * randn(5, 3)];
[labels, d] = korvane_assign(model, int16(round(fresh)));
low = min(blobs);
span = max(blobs) - low;
scaled = @(v) (double(v) - low) ./ span ./ radii;
expected = zeros(55, 1);
nearest = zeros(55, 1);
for i = 1:55
    [nearest(i), expected(i)] = min(sum((scaled(round(fresh(i, :))) - scaled(c)) .^ 2, 2));
end
r = tally(r, isequal(labels, expected) && max(abs(d - nearest) ./ max(nearest, 1)) < 1e-12, ...
          'new points: not the nearest centre in the scaled distance');
% Refusals, each with its identifier.
refusals = {
    {}, 'arguments'
    {model}, 'arguments'
    {struct('centres', 1), 1}, 'model'
    {[1 2 3], 1}, 'model'
    {model, rand(4, 2)}, 'points'
    {model, rand(4, 3) + 1i}, 'points'
    {model, sparse(rand(4, 3))}, 'points'
    {model, 'abc'}, 'points'
    {model, [1 2 NaN]}, 'nonFinite'
};
for k = 1:size(refusals, 1)
    [args, id] = refusals{k, :};
    got = '';
    try
        korvane_assign(args{:});
    catch err
        got = err.identifier;
    end
    r = tally(r, strcmp(got, ['korvane:assign:' id]), sprintf('assign refusal %d: %s', k, got));
end
end

function r = check_sample()
% 'Sample', K: the potentials of every point from K reference rows spread
% evenly through the data, times N/K, then the steps on all N points; K of
% N or more, and 'auto' up to 20000 rows, the exact call.
r = [0 0];
randn('seed', 41); rand('seed', 41);
x = [randn(1500, 3); randn(900, 3) * 0.5 + 4; randn(600, 3) + [0 5 0]];
[c, ~, l, p, radii] = korvane_cluster(x, [], 'Sample', 400);
scaled = (x - min(x)) ./ (max(x) - min(x));
reference = round(linspace(1, 3000, 400));
expected = korvane_potentials(scaled(reference, :), 1 ./ radii, 'At', scaled) * (3000 / 400);
[picked, labels] = korvane_centres(scaled, expected, radii, 1.5, 0.5, 0.15, Inf);
r = tally(r, same_bits(p, expected) && isequal(c, x(picked, :)) && isequal(l, labels), ...
          'Sample 400: not the steps on the potentials of 400 reference rows times N/K');
[ce, ~, le, pe] = korvane_cluster(x, radii);
r = tally(r, size(c, 1) == 3 && size(ce, 1) == 3 && adjusted_rand(l, le) > 0.99, ...
          sprintf('Sample 400: %d centres, labels ARI %.3f against the exact call''s %d', ...
                  size(c, 1), adjusted_rand(l, le), size(ce, 1)));
for exact = {3000, 5000, Inf, 'auto', 'AUTO'}
    [c2, ~, l2, p2] = korvane_cluster(x, radii, 'Sample', exact{1});
    r = tally(r, isequal(c2, ce) && isequal(l2, le) && same_bits(p2, pe), ...
              sprintf('Sample %s of 3000 rows: not the exact call', num2str(exact{1})));
end
% 'auto' up to 20000 rows is exact, beyond 8000 reference rows too.
middle = [randn(7000, 2); randn(5000, 2) + 4];
[c, ~, l, p] = korvane_cluster(middle, 0.2, 'Sample', 'auto');
[ce, ~, le, pe] = korvane_cluster(middle, 0.2);
r = tally(r, isequal(c, ce) && isequal(l, le) && same_bits(p, pe), ...
          'Sample auto of 12000 rows: not the exact call');
% 'auto' above 20000 rows: 8000 reference rows; above 200000 rows too.
many = [randn(150000, 2); randn(100001, 2) + 6];
[c, ~, l, p, radii] = korvane_cluster(many, [], 'Sample', 'auto');
[c8, ~, l8, p8] = korvane_cluster(many, radii, 'Sample', 8000);
truth = [ones(150000, 1); 2 * ones(100001, 1)];
r = tally(r, isequal(c, c8) && isequal(l, l8) && same_bits(p, p8) && size(c, 1) == 2 && ...
             adjusted_rand(l, truth) > 0.999, ...
          'Sample auto of 250001 rows: not Sample 8000, or not the two clusters');
end

function r = check_new_behaviour()
r = [0 0];
rand('seed', 11); randn('seed', 11);
two = [randn(100, 2) * 0.3; randn(100, 2) * 0.3 + 6];
% Points spread evenly, with a radius that makes most of them (not all) a
% centre.
spread = rand(200, 2);
many = size(korvane_cluster(spread, 0.03, 'Reject', 0), 1);
r = tally(r, many > 100 && many < 200, sprintf('%d centres, not most of 200', many));

% The warnings about the number of centres, each with its identifier, and
% none where the number is sound.
% {what, call, identifier}
cases = {
    'every point a centre', @() korvane_cluster(rand(40, 3), 0.01), 'korvane:cluster:manyCentres'
    'more than half the points centres', @() korvane_cluster(spread, 0.03, 'Reject', 0), 'korvane:cluster:manyCentres'
    'one centre for two clusters', @() korvane_cluster(two, 5), 'korvane:cluster:oneCentre'
    'MaxCentres reached', @() korvane_cluster(two, 0.05, 'MaxCentres', 3), 'korvane:cluster:maxCentres'
    'data outside Bounds', @() korvane_cluster(two, 0.3, 'Bounds', [0 0; 1 1]), 'korvane:cluster:outsideBounds'
    'two clusters, two centres', @() korvane_cluster(two, 0.3), ''
    'one centre asked for: MaxCentres, not one centre', @() korvane_cluster(two, 5, 'MaxCentres', 1), 'korvane:cluster:maxCentres'
    'all points equal', @() korvane_cluster(ones(20, 2), 0.3), ''
    'ten points, every one a centre', @() korvane_cluster(rand(10, 3), 0.01), 'korvane:cluster:manyCentres'
    'nine points, every one a centre: too few to tell', @() korvane_cluster(rand(9, 3), 0.01), ''
    'ten points, five centres: half', @() korvane_cluster([0; 0; 1; 1; 2; 2; 3; 3; 4; 4], 0.1), ''
    'ten points, six centres: more than half', @() korvane_cluster([0; 0; 1; 1; 2; 2; 3; 3; 4; 5], 0.1), 'korvane:cluster:manyCentres'
};
for k = 1:size(cases, 1)
    [what, call, id] = cases{k, :};
    got = warningOf(call);
    r = tally(r, strcmp(got, id), sprintf('%s: warning "%s", not "%s"', what, got, id));
end
% Every point a centre is said so, from 10 points on, whatever MaxCentres.
for n = [10 40]
    [~, text] = warningOf(@() korvane_cluster(rand(n, 3), 0.01, 'MaxCentres', n));
    r = tally(r, ~isempty(strfind(text, sprintf('every point (%d) is a centre', n))), ...
              sprintf('%d points, every one a centre: "%s"', n, text));
end

% MaxCentres: the first centres of the search without it.
state = warning('off', 'korvane:cluster:maxCentres');
[every, ~, ~, p] = korvane_cluster(two, 0.05);
[some, ~, labels] = korvane_cluster(two, 0.05, 'MaxCentres', 3);
warning(state);
r = tally(r, size(every, 1) > 3 && isequal(some, every(1:3, :)) && all(labels >= 1 & labels <= 3), ...
          'MaxCentres 3: not the first 3 centres');

% Radii chosen from the data: the same whether omitted, [] or 'auto', and
% returned; two clusters give two centres.
[c1, ~, l1, ~, r1] = korvane_cluster(two);
[c2, ~, l2, ~, r2] = korvane_cluster(two, []);
[c3, ~, l3, ~, r3] = korvane_cluster(two, 'auto');
r = tally(r, size(c1, 1) == 2 && isequal(c1, c2, c3) && isequal(l1, l2, l3) && isequal(r1, r2, r3) && ...
          isequal(size(r1), [1 2]) && r1(1) == r1(2), 'auto radii: not two centres, or not the same three ways');
% The radius from the data: 0.7 times the median distance of the scaled
% points (all of them, here).
scaled = (two - min(two)) ./ (max(two) - min(two));
d = [];
for i = 1:size(two, 1)
    for k = i + 1:size(two, 1)
        d(end + 1) = sum((scaled(i, :) - scaled(k, :)) .^ 2); %#ok<AGROW>
    end
end
r = tally(r, abs(r1(1) - 0.7 * sqrt(median(d))) <= 1e-12, sprintf('auto radius %g, not %g', r1(1), 0.7 * sqrt(median(d))));
% Beyond 500 points, the median over 500 of them spread evenly through
% the rows.
many = [randn(2000, 3); randn(1000, 3) * 3 + 5];
[~, ~, ~, ~, radius] = korvane_cluster(many);
sample = many(unique(round(linspace(1, 3000, 500))), :);
sample = (sample - min(many)) ./ (max(many) - min(many));
k = size(sample, 1);
d = zeros(k * (k - 1) / 2, 1);
at = 0;
for i = 1:k - 1
    d(at + 1:at + k - i) = sum((sample(i + 1:end, :) - sample(i, :)) .^ 2, 2);
    at = at + k - i;
end
expected = 0.7 * sqrt(median(d));
r = tally(r, abs(radius(1) - expected) <= 1e-12 * expected, ...
          sprintf('auto radius of 3000 points %.15g, not %.15g', radius(1), expected));

% Input that gave silent nonsense before: sound results or refusals.
[c, ~, l, p] = korvane_cluster([0 1e308; 1 -1e308; 0.5 0], 0.3);
r = tally(r, size(c, 1) >= 1 && isequal(size(l), [3 1]) && all(isfinite(p)), ...
          'a column range that overflows: no sound result');
% Widths whose product of radius and range overflows, in both ways of
% scaling a column (its range finite, and overflowing: by halves).
[~, s] = korvane_cluster([0 0; 1 2], 1e308);
r = tally(r, isequal(s, 1e308 / sqrt(8) * [1 2]), sprintf('sigmas %s for radius 1e308', mat2str(s)));
% {radius, its sigma}: the range by halves, and radius times half of it
% overflowing too.
for c = {{0.3, 0.3 * 1e308 / sqrt(2)}, {2, 2 / sqrt(2) * 1e308}}
    [radius, expected] = c{1}{:};
    [~, s] = korvane_cluster([1e308; -1e308; 0], radius);
    r = tally(r, s == expected, sprintf('radius %g: sigma %.17g for a range that overflows', radius, s));
end
% Bounds so narrow that the scaled data are far beyond [0, 1]: a radius
% from the data all the same, in their units.
state = warning('off', 'korvane:cluster:outsideBounds');
t = linspace(0, 1, 50)';
[~, ~, l, ~, radius] = korvane_cluster([t, 1 - t], [], 'Bounds', [0 0; 1e-300 1e-300]);
warning(state);
r = tally(r, all(isfinite(radius)) && all(radius > 1e290) && all(l >= 1), ...
          sprintf('Bounds 1e-300 wide: radius %s', mat2str(radius)));
[c1, ~, l1] = korvane_cluster(two, 0.3, 'Squash', int32(1));
[c2, ~, l2] = korvane_cluster(two, 0.3, 'Squash', 1);
r = tally(r, isequal(c1, c2) && isequal(l1, l2), 'Squash int32(1) is not Squash 1');
[c1, ~, l1] = korvane_cluster(two, true);
[c2, ~, l2] = korvane_cluster(two, 1);
[c3, ~, l3] = korvane_cluster(two, int8(1));
r = tally(r, isequal(c1, c2, c3) && isequal(l1, l2, l3), 'radii true and int8(1): not radius 1');
[c1, ~, l1] = korvane_cluster(two, 0.3, "squash", 1.25, "MAXCENTRES", 5);
[c2, ~, l2] = korvane_cluster(two, 0.3, 'Squash', 1.25, 'MaxCentres', 5);
r = tally(r, isequal(c1, c2) && isequal(l1, l2), 'option names in double quotes or capitals');
end

function r = check_centres()
% korvane_centres called directly: a centre is never found twice, every
% label is one of the centres, and what cannot give that is refused with an
% identifier of its own.
r = [0 0];
% Any numeric or logical inputs, taken as doubles.
grid = int8([0 0; 0 1; 1 0; 5 5; 5 6; 6 5; 9 0]);
p = korvane_potentials(double(grid), 0.5);
[c1, l1, left1] = korvane_centres(grid, single(p), int8([2 2]), int32(1), single(0.5), 0, uint8(5));
[c2, l2, left2] = korvane_centres(double(grid), double(single(p)), [2 2], 1, 0.5, 0, 5);
r = tally(r, isequal(c1, c2) && isequal(l1, l2) && same_bits(left1, left2), ...
          'korvane_centres of other classes: not the call of their doubles');
% {what, arguments, identifier}
cases = {
    'a coordinate over squash times radius overflows', {[1e10; 0], [2; 1], 1, 1e-300, 0.5, 0.15, Inf}, 'korvane:centres:radii'
    'a coordinate over the radius overflows', {[1e300; 0], [2; 1], 1e-10, 1.5, 0.5, 0.15, Inf}, 'korvane:centres:radii'
    'squash times radius underflows to 0', {[0; 1], [2; 1], 1e-300, 1e-300, 0.5, 0.15, Inf}, 'korvane:centres:radii'
    'no positive potential', {[1; 2], [0; 0], 1, 1.5, 0.5, 0.15, Inf}, 'korvane:centres:potentials'
    'negative potentials only', {[1; 2], [-1; -2], 1, 1.5, 0.5, 0.15, Inf}, 'korvane:centres:potentials'
    'SQUASH 0', {[1; 2], [1; 1], 1, 0, 0.5, 0.15, Inf}, 'korvane:centres:squash'
    'SQUASH Inf', {[1; 2], [1; 1], 1, Inf, 0.5, 0.15, Inf}, 'korvane:centres:squash'
};
for k = 1:size(cases, 1)
    [what, args, id] = cases{k, :};
    got = '';
    try
        [c, l] = korvane_centres(args{:}); %#ok<ASGLU>
    catch err
        got = err.identifier;
    end
    r = tally(r, strcmp(got, id), sprintf('korvane_centres, %s: %s, not %s', what, got, id));
end
% Sound at the edges: a subnormal squash with radii large enough, a squash
% so large that every point is within reach, and potentials of either sign.
% {what, arguments}
sound = {
    'a subnormal squash', {[0; 1; 5], [3; 2; 1], 1e300, 1e-310, 0.5, 0.15, Inf}
    'a squash of 1e300', {[0; 1; 5], [3; 2; 1], 1, 1e300, 0.5, 0.15, Inf}
    'a negative potential beside a positive one', {[0; 1; 5], [-3; 2; 1], 0.5, 1.5, 0.5, 0.15, Inf}
    'squares that overflow between finite coordinates', {[1e300; -1e300; 0], [3; 2; 1], 1, 1.5, 0.5, 0, Inf}
};
for k = 1:size(sound, 1)
    [what, args] = sound{k, :};
    try
        [c, l] = korvane_centres(args{:});
        ok = ~isempty(c) && numel(unique(c)) == numel(c) && all(l >= 1 & l <= numel(c)) && ...
             all(c >= 1 & c <= numel(args{2}));
    catch err
        ok = false;
    end
    r = tally(r, ok, sprintf('korvane_centres, %s: no sound centres and labels', what));
end
end
