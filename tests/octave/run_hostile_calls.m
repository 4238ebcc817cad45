function failures = run_hostile_calls(names, numCalls, seed)
% Calls each function of names (korvane_f, korvane_fp, korvane_potentials,
% korvane_centres, korvane_cluster) numCalls times with random arguments of
% every kind (numbers out of range, NaN, Inf, huge and tiny values, other
% classes, cells, structs, handles, text, complex, sparse, empty, 3-D, too
% few or too many arguments and outputs), the draws of one seed.  Each call
% must either be refused with an identifier of the function's own
% (korvane:<function>:...; korvane_f and korvane_fp, of the interface of
% old, with exactly the text the order of their checks gives) or give the
% results of a plain loop written out in M-code: the potentials of
% reference_potentials, the centres, labels and potentials left of
% reference_centres, bit for bit; korvane_cluster's sound results (centres
% that are rows of the data, labels in 1..C, finite potentials of at least
% 1; its steps are held against reference_cluster in run_cluster_tests).
% Every other call of korvane_potentials, korvane_centres and
% korvane_cluster has sound arguments only, which must give results.
% Prints "N passed, N failed" and returns the number of failures.
if ischar(names)
    names = {names};
end
rand('twister', seed);
state = warning('off', 'all');
restore = onCleanup(@() warning(state));
results = zeros(numel(names), 2);
computed = zeros(1, numel(names));
for call = 1:numCalls
    sound = mod(call, 2) == 0;
    for k = 1:numel(names)
        [ok, what, gave] = hostileCall(names{k}, sound);
        computed(k) = computed(k) + gave;
        results(k, :) = tally(results(k, :), ok, sprintf('%s call %d: %s', names{k}, call, what));
    end
end
for k = 1:numel(names)
    fprintf('%s hostile calls (%d gave results): %d passed, %d failed\n', names{k}, computed(k), ...
            results(k, 1), results(k, 2));
end
failures = sum(results(:, 2));
end

function [ok, what, gave] = hostileCall(name, sound)
% One call of the function, drawn and judged by its own rules.
switch name
    case {'korvane_f', 'korvane_fp'}
        limits = struct('korvane_f', 80, 'korvane_fp', 40);
        [ok, what, gave] = interfaceOfOldCall(name, limits.(name));
    case 'korvane_potentials'
        data = randomData(sound);
        if sound
            m = size(data, 2);
            args = [{data}, {draw({1, 2 * ones(1, m), 0.5 + rand(1, m), 1 + rand(size(data))})}, ...
                    draw({{}, {'Threads', 1}, {'Progress', false}, {'threads', 3, 'PROGRESS', 'auto'}, ...
                          {'At', draw({data, rand(draw({1, 9, 33}), m) * 3 - 1, zeros(0, m), ...
                                       1 - data})}, {'Threads', 2, 'at', data(end:-1:1, :)}})];
        else
            args = [{data}, randomScales(data), randomOptions({'Threads', 'Progress', 'At', 'Bogus'})];
        end
        [ok, what, gave] = potentialsOutcome(args, sound);
        what = sprintf('(%s): %s', describe(args), what);
    case 'korvane_centres'
        [args, nout] = centresCall(sound);
        [ok, what, gave] = centresOutcome(args, nout, sound);
        what = sprintf('(%d outputs; %s): %s', nout, describe(args), what);
    case 'korvane_cluster'
        data = randomData(sound);
        if sound
            % (Options after DATA alone would be read as RADII.)
            options = soundOptions(data);
            radii = soundRadii(size(data, 2));
            if isempty(radii) && ~isempty(options)
                radii = {[]};
            end
            args = [{data}, radii, options];
        else
            args = [{data}, randomRadii(), randomOptions(clusterOptions())];
        end
        [ok, what, gave] = clusterOutcome(args, sound);
        what = sprintf('(%s): %s', describe(args), what);
    otherwise
        error('run_hostile_calls: no rules for %s', name);
end
end

% ------------------------------------------- korvane_f and korvane_fp

function [ok, what, gave] = interfaceOfOldCall(module, maxParams)
% A refusal with exactly the text that the order of the checks gives, or a
% 1-by-N real double equal to the plain loop of reference_potentials.
[args, nout] = randomCall(maxParams);
[expected, n, m] = predict(args, nout, maxParams);
[got, p] = call_outcome(module, str2func(module), args, nout);
gave = isempty(got);
if isempty(expected)
    ok = isempty(got) && isequal(size(p), [1 n]) && isa(p, 'double') && isreal(p) && ...
         same_bits(p, reference_potentials(reshape(args{2}(1:n * m), n, m), ...
                                           reshape(args{3}(1:n * m), n, m)));
    what = sprintf('(%s): expected the potentials, got "%s"', describeCall(args, nout), got);
else
    ok = strcmp(got, expected);
    what = sprintf('(%s): expected "%s", got "%s"', describeCall(args, nout), expected, got);
end
end

% ------------------------------------------------ korvane_f's draws

function [args, nout] = randomCall(maxParams)
% Mostly five inputs and one output, so that every later check is reached
% often; the counts, data and scales drawn so that every range is met.
nargs = 5;
if rand() < 0.15
    nargs = pick([0 1 2 3 4 6 7]);
end
nout = 1;
if rand() < 0.15
    nout = pick([0 2 3]);
end
n = pick([1 2 3 5 8 13 21]);
m = pick([1 2 3 maxParams]);
args = cell(1, nargs);
for a = 1:nargs
    switch a
        case {1, 4}
            args{a} = randomCount(n * (a == 1) + m * (a == 4), maxParams);
        case {2, 3}
            args{a} = randomArray(n, m);
        otherwise
            args{a} = randomAny();
    end
end
end

function value = pick(values)
value = values(ceil(rand() * numel(values)));
end

function value = randomCount(good, maxParams)
% The count that fits, or one of the values the range test must refuse or
% truncate, in any kind of array.
candidates = {good, good + 0.75, [good 1e9 -3], NaN, Inf, -Inf, -0, 0, 0.5, -1, ...
              2^31, 2^31 + 5, -2^31, 1e300, 200000, 200001, maxParams, maxParams + 1, ...
              maxParams + 0.999};
if rand() < 0.85
    value = candidates{ceil(rand() * 3)};
else
    value = candidates{ceil(rand() * numel(candidates))};
end
if rand() < 0.05
    value = wrongKind(value);
end
end

function value = randomArray(n, m)
% n*m values in some shape, or one element fewer, or more; now and then
% NaN, Inf or another kind.
count = n * m + pick([0 0 0 0 0 0 0 -1 1 5]);
value = rand(1, max(count, 0)) * 4 - 2;
if ~isempty(value) && rand() < 0.1
    value(ceil(rand() * numel(value))) = pick([NaN Inf -Inf]);
end
if ~isempty(value)
    value = reshape(value, pick([1, numel(value)]), []);
end
if rand() < 0.05
    value = wrongKind(value);
end
end

function value = randomAny()
% Anything at all for the reserved input.
if rand() < 0.9
    value = rand(ceil(rand() * 3), ceil(rand() * 3));
else
    value = wrongKind(rand(2, 2));
end
end

function value = wrongKind(value)
% The same values as another class, or a value of a kind no count or
% matrix can have.
classes = {'single', 'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64', 'uint64'};
kind = ceil(rand() * (numel(classes) + 11));
if kind <= numel(classes)
    value = cast(value, classes{kind});
    return
end
switch kind - numel(classes)
    case 1
        value = abs(value) > 0.5;               % logical
    case 2
        value = repmat('x', size(value));
    case 3
        value = {value};
    case 4
        value = struct('v', value);
    case 5
        value = @sin;
    case 6
        value = sparse(double(value));
    case 7
        value = complex(value, 1);
    case 8
        value = complex(value, 0);              % complex, though its imaginary part is 0
    case 9
        value = [];
    case 10
        value = zeros(0, 3);
    otherwise
        value = '';
end
end

function [expected, n, m] = predict(args, nout, maxParams)
% The text the rules give, '' for a call that must succeed; n and m the
% counts of a call that passes the range test.
inputCount = 'Korvane...: Five input arguments required.';
outputCount = 'Korvane...: One output argument required.';
falseInput = 'Korvane...: False input arguments.';
outOfRange = 'Inputs ''numPoints'' or ''numParams'' out of range.';
tooFew = 'Korvane...: Inputs ''data'' and ''scales'' need numPoints*numParams elements.';
n = 0;
m = 0;
if numel(args) ~= 5
    expected = inputCount;
    return
end
if nout ~= 1
    expected = outputCount;
    return
end
for a = 1:5
    v = args{a};
    if ~(isnumeric(v) && isa(v, 'double') && ~isempty(v) && isreal(v) && ~issparse(v))
        expected = falseInput;
        return
    end
end
n = fix(args{1}(1));
m = fix(args{4}(1));
if ~(n >= 1 && n <= 200000 && m >= 1 && m <= maxParams)
    expected = outOfRange;
    return
end
if numel(args{2}) < n * m || numel(args{3}) < n * m
    expected = tooFew;
    return
end
expected = '';
end

function text = describeCall(args, nout)
% The classes and sizes of a call's inputs, and its number of outputs.
parts = cellfun(@(v) sprintf('%s %s', class(v), mat2str(size(v))), args, 'UniformOutput', false);
text = sprintf('%d outputs; %s', nout, strjoin(parts, ', '));
end

% ------------------------- korvane_potentials' and korvane_cluster's draws

function [ok, what, gave] = clusterOutcome(args, sound)
% Sound arguments are refused only for a Reject above Accept, and for
% radii whose sigmas are beyond realmax.  The potentials are at least 1
% (each point's own term), or with 'Sample' of fewer rows than DATA
% (estimates from reference rows) at least 0, and positive somewhere.
gave = false;
try
    evalc('[c, s, l, p, r] = korvane_cluster(args{:});');
catch err
    [ok, what] = refusedOwnWay(err, 'cluster');
    ok = ok && (~sound || (strcmp(err.identifier, 'korvane:cluster:option') && ...
                           ~isempty(strfind(err.message, 'Reject'))) || ...
                (strcmp(err.identifier, 'korvane:cluster:radii') && sigmasBeyondRealmax(args)));
    return;
end
gave = true;
data = args{1};
[n, m] = size(data);
isRow = true;
for k = 1:size(c, 1)
    isRow = isRow && any(all(data == repmat(c(k, :), n, 1), 2));
end
least = 1;
for k = 2:numel(args) - 1
    if ischar(args{k}) && strcmpi(args{k}, 'sample') && isnumeric(args{k + 1}) && args{k + 1} < n
        least = 0;
    end
end
% With 'Missing', 'omit', the rows with NaN have NaN labels and potentials.
holes = any(isnan(double(data)), 2);
ok = size(c, 1) >= 1 && size(c, 2) == m && isRow && isequal(size(l), [n 1]) && ...
     all(isnan(l(holes))) && all(isnan(p(holes))) && ...
     all(l(~holes) >= 1 & l(~holes) <= size(c, 1)) && isequal(size(p), [n 1]) && ...
     all(isfinite(p(~holes))) && all(p(~holes) >= least) && any(p > 0) && ...
     isequal(size(r), [1 m]) && all(r > 0 & isfinite(r)) && ...
     isequal(size(s), [1 m]) && ~any(isnan(s));
what = 'unsound results';
end

function over = sigmasBeyondRealmax(args)
% Whether a call's radius times its column's range (its data's or its
% Bounds') over sqrt(8) is beyond realmax: reckoned in logarithms of halves,
% where the range itself may overflow.
data = double(args{1});
over = false;
if numel(args) < 2 || ~(isnumeric(args{2}) || islogical(args{2})) || isempty(args{2})
    return;
end
low = min(data, [], 1);
high = max(data, [], 1);
for k = 2:2:numel(args) - 1
    if ischar(args{k}) && strcmpi(args{k}, 'Bounds')
        low = args{k + 1}(1, :);
        high = args{k + 1}(2, :);
    end
end
radii = double(args{2}) .* ones(1, size(data, 2));
over = any(log(radii) + log(high / 2 - low / 2) + log(2 / sqrt(8)) > log(realmax));
end

function [ok, what, gave] = potentialsOutcome(args, sound)
% A refusal of its own, or the plain loop's potentials, bit for bit, with
% the factors as given (one for all, a row for the columns, or one for each
% value), at the points or at the rows of the last 'At'.
gave = false;
try
    evalc('p = korvane_potentials(args{:});');
catch err
    [ok, what] = refusedOwnWay(err, 'potentials');
    ok = ok && ~sound;
    return;
end
gave = true;
x = double(args{1});
[n, m] = size(x);
s = double(args{2});
if size(s, 1) == 1
    s = repmat(s, n, 1);
end
if size(s, 2) == 1
    s = repmat(s, 1, m);
end
at = x;
for k = 3:2:numel(args) - 1
    if ischar(args{k}) && strcmpi(args{k}, 'at')
        at = args{k + 1};
    end
end
at = double(at);
ok = isequal(size(p), [size(at, 1) 1]) && isa(p, 'double') && isreal(p) && ...
     same_bits(p, reference_potentials(x, s, at)');
what = 'other potentials than the plain loop''s';
end

function [ok, what] = refusedOwnWay(err, name)
ok = strncmp(err.identifier, ['korvane:' name ':'], numel(name) + 9);
what = sprintf('refused with "%s": %s', err.identifier, err.message);
end

function names = clusterOptions()
names = {'Squash', 'Accept', 'Reject', 'Bounds', 'MaxCentres', 'Threads', 'Progress', 'Verbose', ...
         'Sample', 'Radius', 'Radii', 'Missing', 'Bogus', 'squash', 'ACCEPT'};
end

function value = draw(values)
% One of the cell's values.
value = values{1 + floor(rand() * numel(values))};
end

function data = randomData(sound)
n = draw({1, 2, 3, 7, 20, 40});
m = draw({1, 2, 3, 5});
data = rand(n, m);
kind = floor(rand() * 14);
if sound
    % Finite doubles of any spread, equal points included.
    kind = draw({1, 2, 6, 8});
end
switch kind
    case 0
        data(1 + floor(rand() * numel(data))) = draw({NaN, Inf, -Inf});
    case 1
        data(:, 1) = data(:, 1) * 1.7e308 .* sign(data(:, 1) - 0.5);
    case 2
        data = data * 1e-300;
    case 3
        data = draw({int8(data * 100), single(data), logical(data > 0.5), char(65 + data * 20)});
    case 4
        data = draw({data + 1i, sparse(data), zeros(0, m), zeros(n, 0), rand(n, m, 2)});
    case 5
        data = draw({{data}, struct('x', data), @sin, 'data'});
    case 6
        data = repmat(data(1, :), n, 1);
    case 7
        data = rand(n, 81);
    otherwise
end
end

function args = soundRadii(m)
args = {};
if rand() < 0.2
    return;
end
args = {draw({0.3, 0.05, 2, 'auto', [], true, int8(1), single(0.4), 0.1 + rand(1, m), 1e-300})};
end

function args = soundOptions(data)
% Each option with a value it takes (Reject may still exceed Accept, which
% is refused).
values = struct('Squash', {{1.5, 2, int32(1)}}, 'Accept', {{0.5, 1, 0}}, 'Reject', {{0.15, 0}}, ...
                'Bounds', {{[min(data, [], 1) - 1; max(data, [], 1) + 1], [min(data, [], 1); max(data, [], 1)], ...
                            'robust'}}, ...
                'MaxCentres', {{1, 3, Inf}}, 'Threads', {{1, 2}}, 'Progress', {{false, 'auto'}}, ...
                'Verbose', {{false}}, 'Sample', {{1, 2, 5, 'auto', Inf}}, ...
                'Missing', {{'omit', 'refuse'}});
names = fieldnames(values);
args = {};
for k = 1:floor(rand() * 4)
    name = draw(names);
    args = [args, {name, draw(values.(name))}]; %#ok<AGROW>
end
end

function args = randomRadii()
args = {};
if rand() < 0.1
    return; % omitted
end
args = {draw({0.3, 0.05, 2, 'auto', [], 0, -1, NaN, Inf, 1e-310, 1e300, true, int8(1), ...
              single(0.4), [0.2 0.3], rand(1, 5), 1i, {0.3}, 'big', struct('r', 1), sparse(0.3)})};
end

function args = randomScales(data)
m = size(data, 2);
args = {draw({1, 2 * ones(1, max(m, 1)), 0, -3, NaN, Inf, [1 2], single(1), true, 'one', {1}, ...
              1i, sparse(1), 1 + rand(size(data, 1), max(m, 1)), zeros(0, 1)})};
if rand() < 0.05
    args = {};
end
end

function args = randomOptions(names)
args = {};
for k = 1:floor(rand() * 4)
    if rand() < 0.05
        args{end + 1} = draw({5, {1}, NaN}); %#ok<AGROW>
    else
        args{end + 1} = draw(names); %#ok<AGROW>
    end
    if rand() < 0.95
        args{end + 1} = draw({0, 1, 0.5, 0.15, 1.5, 2, 3, -1, NaN, Inf, true, false, int32(2), ...
                              single(0.2), 'auto', 'yes', [1 2], [0 0; 1 1], [0 0 0; 1 1 1], ...
                              {1}, struct('a', 1), @sin, 1i, [], sparse(1)}); %#ok<AGROW>
    end
end
end

function text = describe(args)
parts = cell(1, numel(args));
for k = 1:numel(args)
    a = args{k};
    if ischar(a) && size(a, 1) <= 1
        parts{k} = ['''' a ''''];
    elseif isnumeric(a) && numel(a) == 1 && isreal(a) && ~issparse(a)
        parts{k} = sprintf('%s %g', class(a), double(a));
    else
        parts{k} = sprintf('%s %s', class(a), mat2str(size(a)));
    end
end
text = strjoin(parts, ', ');
end

% ---------------------------------------------------------- korvane_centres

function [args, nout] = centresCall(sound)
% X, POTENTIALS, RADII, SQUASH, ACCEPT, REJECT, MAXCENTRES: sound ones
% (points of unequal spread or on a grid, their own potentials or any with
% one positive, Reject up to Accept), or each drawn from every kind.
n = draw({1, 2, 3, 7, 20, 40});
m = draw({1, 2, 3, 5});
% (On a grid, points tie for the nearest centre.)
x = draw({rand(n, m), 10 * rand(n, m), 1e-3 * rand(n, m), round(4 * rand(n, m)) / 4});
radii = draw({0.5 * ones(1, m), 0.1 + rand(1, m), 2 * ones(1, m)});
if sound
    p = draw({korvane_potentials(x, 1 ./ radii), rand(n, 1) - 0.3, ones(n, 1), [1; zeros(n - 1, 1)]});
    if ~any(p > 0)
        p(1) = 1;
    end
    accept = draw({0.5, 1, 0, 0.2});
    args = {x, p, radii, draw({1.5, 1.25, 4, 0.5}), accept, accept * draw({0, 0.3, 1}), ...
            draw({Inf, 1, 3, n})};
    nout = draw({1, 2, 3});
    return;
end
args = {draw({x, x, x, [x; NaN(1, m)], x * 1e308, int8(x), single(x), x + 1i, sparse(x), ...
              zeros(0, m), rand(n, m, 2), {x}, 'x'}), ...
        draw({korvane_potentials(x, 1 ./ radii), rand(n, 1), -rand(n, 1), zeros(n, 1), ...
              rand(1, n), rand(n + 1, 1), [NaN; ones(n - 1, 1)], Inf(n, 1), ones(n, 2), ...
              single(ones(n, 1)), {1}}), ...
        draw({radii, radii, radii(1), 0 * radii, -radii, radii', [radii 1], NaN(1, m), ...
              Inf(1, m), 1e-310 * ones(1, m), int8(ones(1, m)), 'r'}), ...
        draw({1.5, 1.5, 0, -1, 1e-320, 1e-300, NaN, Inf, [1 2], int8(2), true, 'q'}), ...
        draw({0.5, 0.5, 0, 1, 1.5, -0.1, NaN, [0.5 0.5], single(0.5), true}), ...
        draw({0.15, 0.15, 0, 0.6, 1, -0.1, NaN, [0 0], int32(0)}), ...
        draw({Inf, Inf, 1, 3, 0, -1, 2.5, NaN, n, 1e10, [1 2], 'all'})};
nout = 3;
if rand() < 0.1
    nout = draw({0, 4});
end
if rand() < 0.1
    args = args(1:draw({0, 1, 6}));
elseif rand() < 0.05
    args = [args, {1}];
end
end

function [ok, what, gave] = centresOutcome(args, nout, sound)
% A refusal with an identifier korvane:centres:..., or the plain loop's
% centres, labels and potentials left, bit for bit.
gave = false;
out = cell(1, max(nout, 1));
try
    if nout == 0
        evalc('korvane_centres(args{:});');
        out = {};
    else
        evalc('[out{1:nout}] = korvane_centres(args{:});');
    end
catch err
    ok = strncmp(err.identifier, 'korvane:centres:', 16) && ~sound;
    what = sprintf('refused with "%s": %s', err.identifier, err.message);
    return;
end
gave = true;
x = double(args{1});
[picked, labels, left] = reference_centres(x, double(args{2}), double(args{3}), double(args{4}), ...
                                           double(args{5}), double(args{6}), double(args{7}));
expected = {picked, labels, left};
ok = numel(args) == 7 && nout <= 3;
for k = 1:numel(out)
    ok = ok && isa(out{k}, 'double') && isequal(size(out{k}), size(expected{k})) && ...
         same_bits(out{k}, expected{k});
end
what = 'other centres, labels or potentials left than the plain loop''s';
end
