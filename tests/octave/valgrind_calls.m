function failures = valgrind_calls(modules)
% A few valid and refused calls of both modules, small enough for valgrind:
% every check of the gateway, the rows of both modules (with factors that
% vary and the same for every point), and elements past
% numPoints*numParams that must not be read.  modules: the names of the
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
end
