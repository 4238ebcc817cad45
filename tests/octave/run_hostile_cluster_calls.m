function failures = run_hostile_cluster_calls(numCalls, seed)
% Calls korvane_cluster and korvane_potentials numCalls times each with
% random arguments of every kind (numbers out of range, NaN, Inf, huge and
% tiny values, other classes, cells, structs, handles, text, complex,
% sparse, empty, 3-D): each call must either refuse with an identifier of
% its own (korvane:...) or give sound results, never one of Octave's own
% errors and never NaN, centres that are not rows of the data, or labels
% out of range; every other call has sound arguments only, which must give
% results.  Prints "N passed, N failed" and returns the number of failures.
rand('twister', seed);
state = warning('off', 'all');
restore = onCleanup(@() warning(state));
results = [0 0];
computed = [0 0];
for call = 1:numCalls
    % Every other call of sound arguments only, so that results are met as
    % often as refusals.
    sound = mod(call, 2) == 0;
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
    computed(1) = computed(1) + gave;
    results = tally(results, ok, sprintf('korvane_cluster call %d (%s): %s', call, describe(args), what));
    if sound
        args = [{data}, {pick({1, 2 * ones(1, size(data, 2)), 1 + rand(size(data))})}, ...
                pick({{}, {'Threads', 1}, {'Progress', false}, {'threads', 3, 'PROGRESS', 'auto'}})];
    else
        args = [{data}, randomScales(data), randomOptions({'Threads', 'Progress', 'Bogus'})];
    end
    [ok, what, gave] = potentialsOutcome(args, sound);
    computed(2) = computed(2) + gave;
    results = tally(results, ok, sprintf('korvane_potentials call %d (%s): %s', call, describe(args), what));
end
fprintf('hostile calls of korvane_cluster and korvane_potentials (%d and %d gave results): %d passed, %d failed\n', ...
        computed(1), computed(2), results(1), results(2));
failures = results(2);
end

function [ok, what, gave] = clusterOutcome(args, sound)
% Sound arguments are refused only for a Reject above Accept.
gave = false;
try
    evalc('[c, s, l, p, r] = korvane_cluster(args{:});');
catch err
    [ok, what] = refusedOwnWay(err);
    ok = ok && (~sound || (strcmp(err.identifier, 'korvane:cluster:option') && ...
                           ~isempty(strfind(err.message, 'Reject'))));
    return;
end
gave = true;
data = args{1};
[n, m] = size(data);
isRow = true;
for k = 1:size(c, 1)
    isRow = isRow && any(all(data == repmat(c(k, :), n, 1), 2));
end
ok = size(c, 1) >= 1 && size(c, 2) == m && isRow && isequal(size(l), [n 1]) && ...
     all(l >= 1 & l <= size(c, 1)) && isequal(size(p), [n 1]) && all(isfinite(p)) && ...
     all(p >= 1) && isequal(size(r), [1 m]) && all(r > 0 & isfinite(r)) && ...
     isequal(size(s), [1 m]) && ~any(isnan(s));
what = 'unsound results';
end

function [ok, what, gave] = potentialsOutcome(args, sound)
gave = false;
try
    evalc('p = korvane_potentials(args{:});');
catch err
    [ok, what] = refusedOwnWay(err);
    ok = ok && ~sound;
    return;
end
gave = true;
n = size(args{1}, 1);
ok = isequal(size(p), [n 1]) && isa(p, 'double') && isreal(p) && all(isfinite(p)) && all(p >= 1);
what = 'unsound potentials';
end

function [ok, what] = refusedOwnWay(err)
ok = strncmp(err.identifier, 'korvane:', 8);
what = sprintf('refused with "%s": %s', err.identifier, err.message);
end

function names = clusterOptions()
names = {'Squash', 'Accept', 'Reject', 'Bounds', 'MaxCentres', 'Threads', 'Progress', 'Verbose', ...
         'Bogus', 'squash', 'ACCEPT'};
end

function value = pick(values)
value = values{1 + floor(rand() * numel(values))};
end

function data = randomData(sound)
n = pick({1, 2, 3, 7, 20, 40});
m = pick({1, 2, 3, 5});
data = rand(n, m);
kind = floor(rand() * 14);
if sound
    % Finite doubles of any spread, equal points included.
    kind = pick({1, 2, 6, 8});
end
switch kind
    case 0
        data(1 + floor(rand() * numel(data))) = pick({NaN, Inf, -Inf});
    case 1
        data(:, 1) = data(:, 1) * 1.7e308 .* sign(data(:, 1) - 0.5);
    case 2
        data = data * 1e-300;
    case 3
        data = pick({int8(data * 100), single(data), logical(data > 0.5), char(65 + data * 20)});
    case 4
        data = pick({data + 1i, sparse(data), zeros(0, m), zeros(n, 0), rand(n, m, 2)});
    case 5
        data = pick({{data}, struct('x', data), @sin, 'data'});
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
args = {pick({0.3, 0.05, 2, 'auto', [], true, int8(1), single(0.4), 0.1 + rand(1, m), 1e-300})};
end

function args = soundOptions(data)
% Each option with a value it takes (Reject may still exceed Accept, which
% is refused).
values = struct('Squash', {{1.5, 2, int32(1)}}, 'Accept', {{0.5, 1, 0}}, 'Reject', {{0.15, 0}}, ...
                'Bounds', {{[min(data, [], 1) - 1; max(data, [], 1) + 1], [min(data, [], 1); max(data, [], 1)]}}, ...
                'MaxCentres', {{1, 3, Inf}}, 'Threads', {{1, 2}}, 'Progress', {{false, 'auto'}}, ...
                'Verbose', {{false}});
names = fieldnames(values);
args = {};
for k = 1:floor(rand() * 4)
    name = pick(names);
    args = [args, {name, pick(values.(name))}]; %#ok<AGROW>
end
end

function args = randomRadii()
args = {};
if rand() < 0.1
    return; % omitted
end
args = {pick({0.3, 0.05, 2, 'auto', [], 0, -1, NaN, Inf, 1e-310, 1e300, true, int8(1), ...
              single(0.4), [0.2 0.3], rand(1, 5), 1i, {0.3}, 'big', struct('r', 1), sparse(0.3)})};
end

function args = randomScales(data)
m = size(data, 2);
args = {pick({1, 2 * ones(1, max(m, 1)), 0, -3, NaN, Inf, [1 2], single(1), true, 'one', {1}, ...
              1i, sparse(1), 1 + rand(size(data, 1), max(m, 1)), zeros(0, 1)})};
if rand() < 0.05
    args = {};
end
end

function args = randomOptions(names)
args = {};
for k = 1:floor(rand() * 4)
    if rand() < 0.05
        args{end + 1} = pick({5, {1}, NaN}); %#ok<AGROW>
    else
        args{end + 1} = pick(names); %#ok<AGROW>
    end
    if rand() < 0.95
        args{end + 1} = pick({0, 1, 0.5, 0.15, 1.5, 2, 3, -1, NaN, Inf, true, false, int32(2), ...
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
