function failures = run_real_data_tests(modules)
% The modules on a data set no one here made: Fisher's iris measurements
% (examples/iris_data.m), raw and scaled to [0, 1], with factors of several
% radii and factors that differ from point to point; every potential equal
% to the plain loop to the last bit.  Prints "N passed, N failed" and
% returns the number of failures.
here = fileparts(mfilename('fullpath'));
addpath(fullfile(here, '..', '..', 'examples'));
[meas, species] = iris_data();
results = [0 0];
results = tally(results, isequal(size(meas), [150 4]) && numel(species) == 150, ...
                'fisheriris.mat does not hold 150 flowers of 4 measurements');
[n, m] = size(meas);
scaled = (meas - min(meas)) ./ (max(meas) - min(meas));
% {what, points, factors}
cases = {
    'raw, radius 1 cm', meas, ones(n, m)
    'scaled, radius 0.5', scaled, 2 * ones(n, m)
    'scaled, radius 0.1', scaled, 10 * ones(n, m)
    'scaled, each flower its own factors', scaled, 1 + 3 * scaled(end:-1:1, :)
};
for k = 1:numel(modules)
    f = str2func(modules{k});
    for c = 1:size(cases, 1)
        [what, x, s] = cases{c, :};
        evalc('p = f(n, x, s, m, 0);');
        results = tally(results, same_bits(p, reference_potentials(x, s)), ...
                        sprintf('%s, iris %s: not the plain loop', modules{k}, what));
    end
end
fprintf('real data: %d passed, %d failed\n', results(1), results(2));
failures = results(2);
end
