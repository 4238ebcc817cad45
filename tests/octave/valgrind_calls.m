function failures = valgrind_calls(modules)
% A few valid and refused calls of both modules, small enough for valgrind:
% every check of the gateway, the rows of both modules (with factors that
% vary and the same for every point), and elements past
% numPoints*numParams that must not be read; then korvane_potentials (on
% threads, with its progress line) and korvane_centres, called and
% refused, through korvane_cluster too.  modules: the names of the
% modules built.  Returns the number of wrong results.
rand('seed', 9);
x = rand(300, 3);
s = 1 + rand(300, 3);
expected = reference_potentials(x, s);
same = repmat(1 + rand(1, 3), 300, 1);
expectedSame = reference_potentials(x, same);
failures = 0;
for module = modules
    f = str2func(module{1});
    evalc('p = f(300, x, s, 3, 0);');
    failures = failures + ~same_bits(p, expected);
    % The same factors for every point: the rows that work on a copy.
    evalc('p = f(300, x, same, 3, 0);');
    failures = failures + ~same_bits(p, expectedSame);
    % Exactly numPoints*numParams elements: the last one is the array's last.
    evalc('p = f(7, x(1:21), s(1:21), 3, 0);');
    failures = failures + ~same_bits(p, reference_potentials(reshape(x(1:21), 7, 3), reshape(s(1:21), 7, 3)));
    refusals = {{1, 2, 3, 4}, {0, 1, 1, 1, 0}, {3, rand(5, 1), rand(6, 1), 2, 0}, ...
                {int8(3), 1, 1, 1, 0}, {3, sparse(rand(3, 1)), rand(3, 1), 1, 0}};
    for r = 1:numel(refusals)
        try
            p = f(refusals{r}{:});
            failures = failures + 1;
        catch
        end
    end
end
failures = failures + ~same_bits(korvane_potentials(x, s, 'Threads', 3), expected');
evalc('p = korvane_potentials(x, same(1, :), ''Progress'', true);');
failures = failures + ~same_bits(p, expectedSame');
[c, labels, left] = korvane_centres(x, expectedSame', 1 ./ same(1, :), 1.5, 0.5, 0.15, Inf);
failures = failures + ~(numel(c) >= 1 && numel(labels) == 300 && numel(left) == 300);
[c, s, labels] = korvane_cluster([x; x + 3]);
failures = failures + ~(rows(c) >= 2 && numel(labels) == 600);
bad = x;
bad(7, 2) = NaN;
refusals = {{@korvane_potentials, x}, {@korvane_potentials, bad, 1}, {@korvane_potentials, x, [1 2]}, ...
            {@korvane_potentials, x, 1, 'Threads', 0}, {@korvane_potentials, x, 1, 'Bogus'}, ...
            {@korvane_centres, x, 1, 1, 1, 1, 1, 1}, {@korvane_centres, x, rand(299, 1), [1 1 1], 1.5, 0.5, 0.15, 5}, ...
            {@korvane_centres, bad, rand(300, 1), [1 1 1], 1.5, 0.5, 0.15, 5}, ...
            {@korvane_centres, x, rand(300, 1), [1 1], 1.5, 0.5, 0.15, 5}};
for r = 1:numel(refusals)
    try
        call = refusals{r};
        p = call{1}(call{2:end});
        failures = failures + 1;
    catch
    end
end
end
