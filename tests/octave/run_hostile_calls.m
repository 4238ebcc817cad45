function failures = run_hostile_calls(module, numCalls, seed)
% Calls a module (korvane_f or korvane_fp) numCalls times with random
% arguments of every kind, and predicts each outcome from the documented
% rules alone: a refusal with exactly the text that the order of the checks
% gives, or a 1-by-N real double equal to the plain loop of
% reference_potentials.  Prints "N passed, N failed" and returns the number
% of failures.  Written in the syntax common to MATLAB and Octave.
limits = struct('korvane_f', 80, 'korvane_fp', 40);
maxParams = limits.(module);
f = str2func(module);
rand('twister', seed);
results = [0 0];
for call = 1:numCalls
    [args, nout] = randomCall(maxParams);
    [expected, n, m] = predict(args, nout, maxParams);
    [got, p] = call_outcome(module, f, args, nout);
    if isempty(expected)
        ok = isempty(got) && isequal(size(p), [1 n]) && isa(p, 'double') && isreal(p) && ...
             same_bits(p, reference_potentials(reshape(args{2}(1:n * m), n, m), ...
                                               reshape(args{3}(1:n * m), n, m)));
        what = sprintf('call %d (%s): expected the potentials, got "%s"', call, ...
                       describe(args, nout), got);
    else
        ok = strcmp(got, expected);
        what = sprintf('call %d (%s): expected "%s", got "%s"', call, describe(args, nout), ...
                       expected, got);
    end
    results = tally(results, ok, what);
end
fprintf('%s hostile calls: %d passed, %d failed\n', module, results(1), results(2));
failures = results(2);
end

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

function text = describe(args, nout)
% The classes and sizes of a call's inputs, and its number of outputs.
parts = cellfun(@(v) sprintf('%s %s', class(v), mat2str(size(v))), args, 'UniformOutput', false);
text = sprintf('%d outputs; %s', nout, strjoin(parts, ', '));
end
