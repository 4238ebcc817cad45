function failures = run_potentials_tests()
% korvane_potentials as users call it: the same bits as korvane_f for every
% form of the factors, on any number of threads; the potentials at other
% points ('At'), above 200000 rows too; its refusals, each with its
% identifier and a text that names what is wrong; the threads it reports;
% and its progress line.
% Prints one line per failed check and "N passed, N failed"; returns the
% number of failures.
results = [0 0];
results = results + check_values();
results = results + check_refusals();
results = results + check_at();
results = results + check_threads();
results = results + check_progress();
fprintf('korvane_potentials: %d passed, %d failed\n', results(1), results(2));
failures = results(2);
end

function p = korvaneF(x, s)
% korvane_f's potentials of x with the factors s, one row for each point.
[n, m] = size(x);
evalc('p = korvane_f(n, x, s, m, 0);');
p = p(:);
end

function x = clusters(n, m, k, width, seed)
% n points about k centres in m columns, Gaussian of the given width.
randn('seed', seed); rand('seed', seed);
x = gaussian_clusters(n, m, k, 4, width);
end

function r = check_values()
r = [0 0];
here = fileparts(mfilename('fullpath'));
addpath(fullfile(here, '..', '..', 'examples'));
iris = iris_data();
rand('seed', 7);
uniform = rand(700, 3);
gauss = clusters(500, 40, 5, 0.3, 8);
wide = clusters(300, 80, 3, 0.5, 9);
% {what, points, factors as given, the factors of every point}
cases = {
    'iris, one factor', iris, 2, 2 * ones(150, 4)
    'iris, a row', iris, [1 2 3 4], repmat([1 2 3 4], 150, 1)
    'iris, a row for each point', iris, 1 + iris / 8, 1 + iris / 8
    'uniform, a row', uniform, [10 5 2], repmat([10 5 2], 700, 1)
    'uniform, factors that vary', uniform, 1 + uniform(end:-1:1, :), 1 + uniform(end:-1:1, :)
    'clusters in 40 columns, a row', gauss, 0.5 * ones(1, 40), 0.5 * ones(500, 40)
    'clusters in 80 columns, a row', wide, 0.3 * ones(1, 80), 0.3 * ones(300, 80)
    'one point', [3 4 5], [1 1 1], [1 1 1]
    'negative and zero factors', uniform, [-2 0 3], repmat([-2 0 3], 700, 1)
};
for c = 1:size(cases, 1)
    [what, x, given, s] = cases{c, :};
    expected = korvaneF(x, s);
    for threads = {{}, {'Threads', 1}, {'Threads', 3}}
        p = korvane_potentials(x, given, threads{1}{:}, 'Progress', false);
        r = tally(r, same_bits(p, expected), ...
                  sprintf('%s, %s: not the bits of korvane_f', what, mat2str(numel(threads{1}))));
    end
end
% Any numeric or logical class, taken as doubles: the potentials of the
% doubles, bit for bit.
counts = round(10 * uniform);
for given = {{single(uniform), 2, 'At', uniform}, {int16(counts), int8([1 2 3])}, ...
             {uint8(counts), single([0.5 1 2])}, {uniform > 0.5, true}, ...
             {uniform, 2, 'At', int32(counts(1:9, :))}}
    args = given{1};
    doubles = cellfun(@(a) double_unless_text(a), args, 'UniformOutput', false);
    r = tally(r, same_bits(korvane_potentials(args{:}), korvane_potentials(doubles{:})), ...
              sprintf('%s data, %s factors: not the potentials of the doubles', class(args{1}), ...
                      class(args{2})));
end
% No output asked for: the result goes to ans.
korvane_potentials([0; 1], 1);
r = tally(r, isequal(ans, [1 + exp(-4); 1 + exp(-4)]), 'no result in ans'); %#ok<NOANS>
end

function a = double_unless_text(a)
if ~ischar(a)
    a = double(a);
end
end

function r = check_refusals()
r = [0 0];
x = rand(20, 3);
s = [1 2 3];
bad = x;
bad(3, 2) = NaN;
infinite = x;
infinite(1, 1) = Inf;
badScales = ones(20, 3);
badScales(2, 3) = -Inf;
% {what, inputs, number of outputs, identifier, part of the text}
cases = {
    'no input', {}, 1, 'arguments', 'takes DATA and SCALES'
    'DATA alone', {x}, 1, 'arguments', 'takes DATA and SCALES'
    'three outputs', {x, s}, 3, 'outputs', 'no more'
    'text DATA', {'abc', s}, 1, 'data', 'numeric matrix'
    'a cell of DATA', {{x}, s}, 1, 'data', 'numeric matrix'
    'complex DATA', {x + 1i, s}, 1, 'data', 'real'
    'sparse DATA', {sparse(x), s}, 1, 'data', 'full'
    'empty DATA', {zeros(0, 3), s}, 1, 'data', 'point in each row'
    '3-D DATA', {rand(4, 3, 2), s}, 1, 'data', '2-D'
    '81 columns', {rand(2, 81), 1}, 1, 'size', 'DATA has 81 columns; it may have up to 80'
    'NaN in DATA', {bad, s}, 1, 'nonFinite', 'DATA(3,2) is NaN'
    'Inf in DATA', {infinite, s}, 1, 'nonFinite', 'DATA(1,1) is Inf'
    '-Inf in SCALES', {x, badScales}, 1, 'nonFinite', 'SCALES(2,3) is -Inf'
    'NaN in a row of SCALES', {x, [1 NaN 1]}, 1, 'nonFinite', 'SCALES(1,2) is NaN'
    'SCALES of two columns', {x, [1 2]}, 1, 'scales', '1-by-3 row'
    'SCALES as a column', {x, s'}, 1, 'scales', '20-by-3 matrix'
    'SCALES of other rows', {x, ones(19, 3)}, 1, 'scales', '20-by-3 matrix'
    'text SCALES', {x, 'a'}, 1, 'scales', 'numeric'
    'an option without a value', {x, s, 'Threads'}, 1, 'option', 'name-value pairs'
    'an option name that is a number', {x, s, 5, 1}, 1, 'option', 'must be text'
    'an unknown option', {x, s, 'Thread', 2}, 1, 'option', 'unknown option ''Thread'''
    'Threads 0', {x, s, 'Threads', 0}, 1, 'threads', 'whole number'
    'Threads 1.5', {x, s, 'Threads', 1.5}, 1, 'threads', 'whole number'
    'Threads NaN', {x, s, 'Threads', NaN}, 1, 'threads', 'whole number'
    'Threads Inf', {x, s, 'Threads', Inf}, 1, 'threads', 'whole number'
    'Threads as text', {x, s, 'Threads', '2'}, 1, 'threads', 'whole number'
    'Threads as two', {x, s, 'Threads', [1 2]}, 1, 'threads', 'whole number'
    'Progress 2', {x, s, 'Progress', 2}, 1, 'progress', 'true, false or ''auto'''
    'Progress ''maybe''', {x, s, 'Progress', 'maybe'}, 1, 'progress', 'true, false or ''auto'''
    'Progress NaN', {x, s, 'Progress', NaN}, 1, 'progress', 'true, false or ''auto'''
    'an option name with a NUL', {x, s, ['threads' char(0) 'garbage'], 2}, 1, 'option', 'without NUL'
    'Progress ''auto'' with a NUL', {x, s, 'Progress', ['auto' char(0)]}, 1, 'progress', 'true, false or ''auto'''
    'factor 0 where a difference overflows', {[1e308; -1e308], 0}, 1, 'overflow', 'SCALES(1,1) is 0 for column 1'
    'a row''s factor 0 there', {[0 1e308; 1 -1e308], [1 0]}, 1, 'overflow', 'SCALES(1,2) is 0 for column 2'
    'a point''s factor 0 there', {[1e308 0; 0 0; -1e308 0], [1 1; 1 1; 0 1]}, 1, 'overflow', 'SCALES(3,1) is 0'
    'factor 0 where a difference to At overflows', {1e308, 0, 'At', -1e308}, 1, 'overflow', 'SCALES(1,1) is 0'
    'a row''s factor 0 where another point''s difference to At overflows', {[0 0; 1e308 0], [0 1], 'At', [-1e308 0]}, 1, 'overflow', 'SCALES(1,1) is 0'
    'a point''s factor 0 there, At', {[1e308; 0], [0; 0], 'At', [-1e308; 0]}, 1, 'overflow', 'SCALES(1,1) is 0'
    'At of other columns', {x, s, 'At', rand(4, 2)}, 1, 'at', 'of 3 columns'
    'At as a cell', {x, s, 'At', {x}}, 1, 'at', 'numeric matrix'
    'At complex', {x, s, 'At', x + 1i}, 1, 'at', 'real'
    'At sparse', {x, s, 'At', sparse(x)}, 1, 'at', 'full'
    'At 3-D', {x, s, 'At', rand(4, 3, 2)}, 1, 'at', '2-D'
    'At as text', {x, s, 'At', 'abc'}, 1, 'at', 'numeric matrix'
    'NaN in At', {x, s, 'At', [x(1:2, :); 0 NaN 0]}, 1, 'nonFinite', 'At(3,2) is NaN'
};
for c = 1:size(cases, 1)
    [what, inputs, nout, id, text] = cases{c, :};
    caught = [];
    try
        switch nout
            case 1
                p = korvane_potentials(inputs{:}); %#ok<NASGU>
            case 3
                [p, q, u] = korvane_potentials(inputs{:}); %#ok<ASGLU>
        end
    catch err
        caught = err;
    end
    r = tally(r, ~isempty(caught) && strcmp(caught.identifier, ['korvane:potentials:' id]) && ...
                 ~isempty(strfind(caught.message, text)), ...
              sprintf('%s: not refused with korvane:potentials:%s and "%s"', what, id, text));
end
% Where a difference overflows, a factor not 0 makes its term 0, and a 0
% factor of a point whose differences do not: sound potentials.
p = korvane_potentials([1e308; -1e308], 1);
r = tally(r, isequal(p, [1; 1]), 'differences that overflow, factors 1: not potentials 1');
p = korvane_potentials([1e308; 0; -1e308], [1; 0; 1]);
r = tally(r, isequal(p, [2; 1; 2]), 'a 0 factor of the middle point: not potentials [2; 1; 2]');
% Threads beyond the most (256), up to where an int would overflow: the most.
[~, t] = korvane_potentials(rand(20000, 1), 1, 'Threads', 2 ^ 31);
r = tally(r, t == 256, sprintf('Threads 2^31: %d threads, not 256', t));
% Accepted: option names in any case, Threads above the CPUs, the forms of
% Progress.
for options = {{'THREADS', 2}, {'threads', 1000}, {'Progress', 'auto'}, {'progress', true}, ...
               {'Progress', 0}, {'Threads', int8(2)}, {'Progress', 'AUTO'}}
    try
        evalc('p = korvane_potentials(x, s, options{1}{:});');
        ok = isequal(size(p), [20 1]);
    catch err
        ok = false;
    end
    r = tally(r, ok, sprintf('refused: %s', strjoin(cellfun(@num2str, options{1}, ...
                                                        'UniformOutput', false), ' ')));
end
end

function r = check_at()
% The potentials at other points: the field of DATA and SCALES at the rows
% of At, each row's bits as in one call whatever rows come with it.
r = [0 0];
gauss = clusters(3000, 6, 5, 0.4, 21);
rand('seed', 22);
at = [4 * rand(1500, 6) - 2; gauss(7:8:end, :)];
varied = 0.5 + rand(3000, 6);
for factors = {0.8, [0.5 1 1.5 2 2.5 3], varied}
    s = factors{1};
    every = s;
    if rows(every) == 1
        every = repmat(every, 3000, 1) .* ones(3000, 6);
    end
    what = sprintf('factors %d-by-%d', rows(s), columns(s));
    for threads = {{'Threads', 1}, {'Threads', 3}, {}}
        own = korvane_potentials(gauss, s, threads{1}{:});
        r = tally(r, same_bits(korvane_potentials(gauss, s, 'At', gauss, threads{1}{:}), own), ...
                  [what ': At DATA, not the bits of the call without At']);
        r = tally(r, same_bits(korvane_potentials(gauss, every, 'At', gauss(:, :) + 0), own), ...
                  [what ': At a copy of DATA, not the bits of the call without At']);
        p = korvane_potentials(gauss, s, 'At', at, threads{1}{:});
        pieces = [1 7 8 9 100 511 1000 1875];
        parts = zeros(0, 1);
        first = 1;
        for last = pieces
            parts = [parts; korvane_potentials(gauss, s, 'At', at(first:last, :), threads{1}{:})];
            first = last + 1;
        end
        r = tally(r, same_bits(parts, p), [what ': At in pieces, not the bits of one call']);
    end
    sample = [1 2 500 1501 rows(at)];
    r = tally(r, same_bits(p(sample), reference_potentials(gauss, every, at(sample, :))'), ...
              [what ': At, not the formula''s bits']);
end
% No rows: no potentials.
r = tally(r, isequal(size(korvane_potentials(gauss, 1, 'At', zeros(0, 6))), [0 1]), ...
          'At of no rows: not a 0-by-1 result');
% Above 200000 rows, both ways: many rows at few points, few rows of many.
rand('seed', 23);
many = rand(250001, 2);
few = rand(40, 2) .* [1 3];
s = [4 2];
p = korvane_potentials(few, s, 'At', many);
sample = [1 2 99999 200001 250001];
r = tally(r, isequal(size(p), [250001 1]) && ...
             same_bits(p(sample), reference_potentials(few, repmat(s, 40, 1), many(sample, :))'), ...
          'At 250001 rows: not the formula''s bits');
p = korvane_potentials(many, s, 'At', few);
r = tally(r, same_bits(p([1 17 40]), ...
                       reference_potentials(many, repmat(s, 250001, 1), few([1 17 40], :))'), ...
          'At 40 rows of 250001 points: not the formula''s bits');
end

function r = check_threads()
r = [0 0];
x = rand(4096, 2);
[~, one] = korvane_potentials(x, 1, 'Threads', 1);
[~, three] = korvane_potentials(x, 1, 'Threads', 3);
[~, many] = korvane_potentials(x, 1, 'Threads', 100000);
[~, every] = korvane_potentials(x, 1);
r = tally(r, one == 1, sprintf('Threads 1 ran on %d', one));
r = tally(r, three == 3, sprintf('Threads 3 ran on %d', three));
r = tally(r, many <= 256, sprintf('Threads 100000 ran on %d', many));
r = tally(r, every == nproc(), sprintf('by default on %d threads, not one per CPU (%d)', ...
                                       every, nproc()));
end

function r = check_progress()
r = [0 0];
cr = sprintf('\r');
% About a second of work on one thread (factors that vary: no symmetry).
x = rand(30000, 8);
s = 2 + x(end:-1:1, :);
[shown, p, seconds] = progressOf(x, s, {'Progress', true});
lines = strsplit(shown, cr);
written = lines(~cellfun(@isempty, regexp(lines, '% done', 'once')));
r = tally(r, numel(written) >= 2, sprintf('Progress true: %d updates in "%s"', numel(written), shown));
% At most four updates a second (the first, then one each 0.25 s).
r = tally(r, numel(written) <= 2 + seconds / 0.25, ...
          sprintf('%d updates in %.2f s: more than four a second', numel(written), seconds));
% The share of the work done from the start; the time left once the call
% has a pace (after half a second: in a call of a second or more, then).
r = tally(r, ~isempty(regexp(shown, ['^' cr 'korvane_potentials: +\d+% done *' cr], 'once')) && ...
             (seconds < 1 || ~isempty(regexp(shown, [cr 'korvane_potentials: +\d+% done, \d+:\d\d left'], 'once'))) && ...
             isempty(strfind(shown, 'rows')), ...
          sprintf('not the progress line: "%s"', shown));
% The line is cleared at the end, so that what comes next starts afresh.
r = tally(r, ~isempty(regexp(shown, [cr ' +' cr '$'], 'once')), 'the progress line is not cleared');
r = tally(r, isempty(strfind(shown, sprintf('\n'))), 'the progress line ends lines');
% The percentages only grow.
done = cellfun(@(t) str2double(t{1}), regexp(shown, '(\d+)%', 'tokens'));
r = tally(r, all(diff(done) >= 0) && done(end) <= 100, sprintf('percentages %s', mat2str(done)));
r = tally(r, same_bits(p, korvane_potentials(x, s, 'Progress', false)), 'progress changed the potentials');
% By default, only where a person watches (a terminal, the GUI): not here,
% where the output goes to a pipe, even for a call of more than 2 s
% (tests/check_progress_terminal.sh shows it in a terminal).
[shown, ~, seconds] = progressOf(rand(50000, 10), 2 + rand(50000, 10), {});
r = tally(r, isempty(shown), ...
          sprintf('a call of %.1f s into a pipe showed "%s" by default', seconds, shown(1:min(end, 80))));
% Nothing for a short call by default, nothing when told so, nothing in evalc.
r = tally(r, isempty(progressOf(x(1:500, :), s(1:500, :), {})), 'a short call showed its progress');
r = tally(r, isempty(progressOf(x, s, {'Progress', false})), 'Progress false showed progress');
captured = evalc('korvane_potentials(x, s, ''Threads'', 1, ''Progress'', true);');
r = tally(r, isempty(strfind(captured, '% done')), 'evalc captured the progress line');
end

function [shown, p, seconds] = progressOf(x, s, options)
% What a call on one thread writes to the command window, and how long it
% took.
[shown, seconds, p] = shown_by(@() korvane_potentials(x, s, 'Threads', 1, options{:}));
end
