function failures = run_threads_tests(threadsDir, modules)
% The modules built with threads (in threadsDir) against those on the path,
% built without: the same potentials to the last bit and the same printed
% text, for shapes that take one wave of blocks and many, both row
% computations of korvane_fp, and NaN.  Prints "N passed, N failed" and
% returns the number of failures.  modules: {'korvane_f', 'korvane_fp'},
% or those of them that are built.
results = [0 0];
plain = cellfun(@str2func, modules, 'UniformOutput', false);
addpath(threadsDir);
threaded = cellfun(@str2func, modules, 'UniformOutput', false);
for k = 1:numel(modules)
    % A handle is bound to the module it first finds: check which.
    results = tally(results, ~isempty(strfind(functions(threaded{k}).file, threadsDir)) && ...
                    isempty(strfind(functions(plain{k}).file, threadsDir)), ...
                    sprintf('%s: the handles do not tell the two builds apart', modules{k}));
end
rmpath(threadsDir);

rand('seed', 5);
% {module index, numPoints, numParams}
cases = {1, 1, 1; 1, 7, 3; 1, 1000, 5; 1, 3001, 2; 1, 600, 80; 2, 2000, 40; 2, 50001, 1};
for c = 1:size(cases, 1)
    [k, n, m] = cases{c, :};
    if k > numel(modules)
        continue
    end
    x = rand(n, m) * 3;
    s = 0.5 + rand(n, m);
    if c == 3
        x(17, 2) = NaN;
    end
    f = plain{k};
    g = threaded{k};
    textPlain = evalc('p = f(n, x, s, m, 0);');
    textThreaded = evalc('q = g(n, x, s, m, 0);');
    what = sprintf('%s %d-by-%d', modules{k}, n, m);
    results = tally(results, same_bits(p, q), [what ': the threaded potentials differ']);
    results = tally(results, strcmp(textPlain, textThreaded), [what ': the threaded text differs']);
end
fprintf('threads: %d passed, %d failed\n', results(1), results(2));
failures = results(2);
end
