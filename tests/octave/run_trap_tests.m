function failures = run_trap_tests(dirs, modules)
% Each module of each build folder in dirs (the default build, the threaded
% one) called with one floating-point trap unmasked at a time (through
% trapping_call, on the path): the call must end, with the potentials of
% the same call with every trap masked, and leave the caller's traps and
% flags as they were.  Prints "N passed, N failed" and returns the number
% of failures.
results = [0 0];
rand('seed', 11);
% Far pairs (terms that underflow), a product that overflows, both kinds
% of factors, and korvane_fp above its threshold.
x = [rand(300, 2); 60 1e200];
sets = {x, [3 * ones(301, 1), ones(301, 1)]; x, 1 + 3 * rand(301, 2); ...
        rand(50001, 1) * 40, ones(50001, 1)};
traps = {'invalid', 1; 'overflow', 2; 'underflow', 4; 'divbyzero', 8; 'inexact', 16};
for d = 1:numel(dirs)
    addpath(dirs{d});
    for k = 1:numel(modules)
        module = modules{k};
        f = str2func(module);
        for c = 1:size(sets, 1)
            [data, scales] = sets{c, :};
            [n, m] = size(data);
            if c == 3 && (~strcmp(module, 'korvane_fp') || d < numel(dirs))
                continue % korvane_fp's pipeline: a call of seconds, in the last build only
            end
            evalc('expected = f(n, data, scales, m, 0);');
            for t = 1:size(traps, 1)
                if c == 3 && t ~= 3
                    continue % a call of seconds: the underflow trap alone
                end
                [trap, bit] = traps{t, :};
                evalc('[p, trapsAfter, flagsAfter] = trapping_call(trap, module, n, data, scales, m, 0);');
                what = sprintf('%s %s, %d-by-%d, %s unmasked', dirs{d}, module, n, m, trap);
                callersFlag = 16;
                if bit == 16
                    callersFlag = 8;
                end
                results = tally(results, same_bits(expected, p), [what ': other potentials']);
                results = tally(results, trapsAfter == bit, ...
                                sprintf('%s: traps %d after the call', what, trapsAfter));
                results = tally(results, flagsAfter == callersFlag, ...
                                sprintf('%s: flags %d after the call', what, flagsAfter));
            end
        end
    end
    rmpath(dirs{d});
end
fprintf('traps: %d passed, %d failed\n', results(1), results(2));
failures = results(2);
end
