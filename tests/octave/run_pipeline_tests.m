function failures = run_pipeline_tests()
% korvane_fp at its threshold, against korvane_f and the formula: 50000
% points take the plain rows, 50001 the pipeline.  Prints "N passed, N
% failed" and returns the number of failures.  Runs in MATLAB and Octave.
results = [0 0];
rng(7);
n = 50001;
x = rand(n, 1) * 2;
s = 1 + rand(n, 1);

% 50000 points: bit for bit the plain rows of korvane_f.
evalc('pf = korvane_f(n - 1, x, s, 1, 0);');
evalc('pfp = korvane_fp(n - 1, x, s, 1, 0);');
results = tally(results, isequal(pf, pfp), '50000 points differ from korvane_f');

% 50001 points: the pipeline, the same progress lines as the plain rows.
printed = evalc('p = korvane_fp(n, x, s, 1, 0);');
expected = [sprintf('Korvane_F started with %d points and 1 parameters.\n', n), ...
            sprintf('...%d/%d...\n', [0:n-1; repmat(n, 1, n)])];
results = tally(results, strcmp(printed, expected), ...
                'the pipeline''s banner and progress lines are not one line per row, in order');

% A sample of rows against the formula with the ordinary exp, summed in
% order: each of the n terms may round one ulp apart.
worst = 0;
for i = [1 2 777 25000 49999 50000 50001]
    d = (x(i) - x) .* s;
    partial = cumsum(exp((0 + d .* d) * (-4.0)));
    total = partial(end);
    worst = max(worst, abs(p(i) - total) / eps(total));
end
results = tally(results, worst <= 16, sprintf('pipeline rows are %g ulp from the formula', worst));
fprintf('pipeline rows within %g ulp of the formula\n', worst);

% The edge cases of the plain rows, above the threshold.
pairs = floor((0:n-1)' / 2) * 10;          % identical pairs, far apart
evalc('p = korvane_fp(n, pairs, ones(n, 1), 1, 0);');
results = tally(results, all(p(1:end-1) == 2) && p(end) == 1, ...
                'identical pairs above the threshold are not exactly 2');
evalc('p = korvane_fp(n, x, zeros(n, 1), 1, 0);');
results = tally(results, all(p == n), 'zero scales above the threshold do not count the points');
withNaN = x;
withNaN(31337) = NaN;
evalc('p = korvane_fp(n, withNaN, s, 1, 0);');
results = tally(results, all(isnan(p)), 'a NaN above the threshold does not reach every row');

fprintf('korvane_fp pipeline: %d passed, %d failed\n', results(1), results(2));
failures = results(2);
end
