function failures = run_module_tests(module)
% Runs the tests of one module (korvane_f or korvane_fp) as users call it;
% prints one line per failed check and a closing "N passed, N failed".
% Returns the number of failures.  Written in the syntax common to MATLAB
% and Octave: in either, with the module on the path, call
% run_module_tests('korvane_f').
limits = struct('korvane_f', 80, 'korvane_fp', 40);
maxParams = limits.(module);
f = str2func(module);
results = [0 0];

results = results + check_refusals(module, f, maxParams);
results = results + check_values(f);
results = results + check_text_output(f);

fprintf('%s: %d passed, %d failed\n', module, results(1), results(2));
failures = results(2);
end

function r = check_refusals(module, f, maxParams)
r = [0 0];
inputCount = 'Korvane...: Five input arguments required.';
outputCount = 'Korvane...: One output argument required.';
falseInput = 'Korvane...: False input arguments.';
outOfRange = 'Inputs ''numPoints'' or ''numParams'' out of range.';
tooFew = 'Korvane...: Inputs ''data'' and ''scales'' need numPoints*numParams elements.';
if maxParams >= 80
    eightyParams = tooFew;
else
    eightyParams = outOfRange;
end

ok = {3, rand(3, 2), rand(3, 2), 2, 0};
with = @(position, value) [ok(1:position-1), {value}, ok(position+1:end)];

% {what, inputs, number of outputs, expected text}
cases = {
    'four inputs, no output: the input count is tested first', ok(1:4), 0, inputCount
    'four inputs, two outputs', ok(1:4), 2, inputCount
    'six inputs', [ok, {0}], 1, inputCount
    'no inputs', {}, 1, inputCount
    'result not assigned', ok, 0, outputCount
    'two outputs', ok, 2, outputCount
    'numPoints as int32', with(1, int32(3)), 1, falseInput
    'numPoints as single', with(1, single(3)), 1, falseInput
    'numPoints as logical', with(1, true), 1, falseInput
    'numParams as text', with(4, '2'), 1, falseInput
    'data as a cell', with(2, {1, 2}), 1, falseInput
    'reserved empty', with(5, []), 1, falseInput
    'complex data', with(2, complex(rand(3, 2), 1)), 1, falseInput
    'complex numParams', with(4, complex(2, 0)), 1, falseInput
    'a wrong kind wins over a count out of range', {0, rand(3, 2), rand(3, 2), 2, []}, 1, falseInput
    'numPoints 200001', with(1, 200001), 1, outOfRange
    'numPoints 0', with(1, 0), 1, outOfRange
    'numPoints 0.9', with(1, 0.9), 1, outOfRange
    'numPoints -1', with(1, -1), 1, outOfRange
    'numPoints NaN', with(1, NaN), 1, outOfRange
    'numPoints Inf', with(1, Inf), 1, outOfRange
    'numPoints -Inf', with(1, -Inf), 1, outOfRange
    'numPoints beyond int32', with(1, 2^32 + 3), 1, outOfRange
    'numPoints beyond any integer', with(1, 1e300), 1, outOfRange
    'numParams 0', with(4, 0), 1, outOfRange
    'numParams NaN', with(4, NaN), 1, outOfRange
    'numParams -2^31', with(4, -2^31), 1, outOfRange
    'numParams one over the limit', with(4, maxParams + 1), 1, outOfRange
    'numParams 81', with(4, 81), 1, outOfRange
    'numParams 80', {3, 1, 1, 80, 0}, 1, eightyParams
    'numParams 40', {3, 1, 1, 40, 0}, 1, tooFew
    'range is tested before element counts', {200001, 1, 1, 1, 0}, 1, outOfRange
    'numPoints 200000 passes the range test', {200000, 1, 1, 1, 0}, 1, tooFew
    'numPoints 200000.9 truncates to 200000', {200000.9, 1, 1, 1, 0}, 1, tooFew
    'numParams at the limit passes the range test', {3, 1, 1, maxParams, 0}, 1, tooFew
    'data one element short', with(2, rand(1, 5)), 1, tooFew
    'scales one element short', with(3, rand(5, 1)), 1, tooFew
};
for c = 1:size(cases, 1)
    [what, args, nout, expected] = cases{c, :};
    got = call_outcome(module, f, args, nout);
    r = tally(r, strcmp(got, expected), ...
              sprintf('%s: expected "%s", got "%s"', what, expected, got));
end

% A sparse array passes as numeric double, but must be refused in every
% position.
for position = 1:5
    got = call_outcome(module, f, with(position, sparse(ok{position})), 1);
    r = tally(r, strcmp(got, falseInput), sprintf('sparse input %d: got "%s"', position, got));
end
end

function p = quietly(f, varargin)
% The potentials of a call, its banner and progress lines swallowed.
evalc('p = f(varargin{:});');
end

function r = check_values(f)
r = [0 0];
% {what, numPoints, data, scales, numParams, expected}
cases = {
    'one point', 1, [0.25 -4], [3 7], 2, 1
    'two identical points', 2, [1.5 -2; 1.5 -2], [0.1 3; 7 0.2], 2, [2 2]
    'all scales zero', 4, [0; 1; 20; -300], zeros(4, 1), 1, [4 4 4 4]
    'unit distance, unit scales', 2, [0; 1], [1; 1], 1, [1.0183156388887342 1.0183156388887342]
    'the other point''s factor weighs the pair', 2, [0; 1], [1; 2], 1, [1 + exp(-16), 1 + exp(-4)]
    'numPoints 1.9 runs as one point', 1.9, [0; 1], [1; 1], 1, 1
    'numParams 2.9 counts as 2', 2, [0 0 5; 1 0 5], [1 1 1; 1 1 1], 2.9, [1 + exp(-4), 1 + exp(-4)]
    'only the first element of a count', [2 7 9], [0; 1], [1; 1], [1 5], [1 + exp(-4), 1 + exp(-4)]
    'NaN in data', 3, [0; NaN; 1], [1; 1; 1], 1, [NaN NaN NaN]
    'NaN in scales', 3, [0; 2; 1], [1; NaN; 1], 1, [NaN NaN NaN]
};
for c = 1:size(cases, 1)
    [what, n, x, s, m, expected] = cases{c, :};
    p = quietly(f, n, x, s, m, 0);
    same = isequal(size(p), size(expected)) && ...
           all((p == expected) | (isnan(p) & isnan(expected)));
    r = tally(r, same, sprintf('%s: got %s', what, mat2str(p, 17)));
end

% Random point sets, bit for bit against the formula.
rng(42);
for shape = [1 1; 7 3; 64 2; 129 5; 200 40]'
    n = shape(1);
    m = shape(2);
    x = rand(n, m) * 4 - 2;
    s = rand(n, m) * 6 - 3;
    p = quietly(f, n, x, s, m, 0);
    r = tally(r, isequal(p, reference_potentials(x, s)), ...
              sprintf('random %d-by-%d set differs from the formula', n, m));
end

% The shapes of data and scales are not examined: the element order is.
x = rand(3, 2);
s = rand(3, 2) + 0.5;
expected = reference_potentials(x, s);
r = tally(r, isequal(quietly(f, 3, x(:)', s(:)', 2, 0), expected), ...
          'a 1-by-6 row is read as the 3-by-2 point matrix');
r = tally(r, isequal(quietly(f, 3, reshape(x, 2, 3), reshape(s, 1, 2, 3), 2, 0), expected), ...
          'any shape is read by element order');
r = tally(r, isequal(size(quietly(f, 3, x(:), s(:), 2, 0)), [1 3]), ...
          'the output is 1-by-numPoints whatever the input shapes');

% Elements past numPoints*numParams are never read, reserved never at all.
r = tally(r, isequal(quietly(f, 3, [x(:); NaN; Inf], [s(:); NaN], 2, 0), expected), ...
          'elements past numPoints*numParams changed the result');
r = tally(r, isequal(quietly(f, 3, x, s, 2, [NaN Inf -1; 5 6 7]), expected) ...
             && isequal(quietly(f, 3, x, s, 2, 1e300), expected), ...
          'the contents of reserved changed the result');
end

function r = check_text_output(f)
r = [0 0];
out = evalc('p = f(3, rand(3, 2), rand(3, 2), 2.5, 0);');
expected = sprintf('Korvane_F started with 3 points and 2 parameters.\n...0/3...\n...1/3...\n...2/3...\n');
r = tally(r, strcmp(out, expected), sprintf('banner and progress lines: got "%s"', out));

out = evalc('try, p = f(0, 1, 1, 1, 0); catch, end');
r = tally(r, isempty(out), sprintf('a refused call printed "%s"', out));
out = evalc('try, p = f(3, rand(2, 2), rand(3, 2), 2, 0); catch, end');
r = tally(r, isempty(out), sprintf('a call with too few elements printed "%s"', out));
end
