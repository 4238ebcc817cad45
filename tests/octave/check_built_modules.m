function failures = check_built_modules(modules)
% A short call of each built module: the hand-computed potentials of two
% points, and the help text beside the module.  Returns the number of
% failures.
failures = 0;
for k = 1:numel(modules)
    f = str2func(modules{k});
    evalc('p = f(2, [0; 1], [1; 2], 1, 0);');
    if ~isequal(p, [1 + exp(-16), 1 + exp(-4)])
        fprintf('FAIL: %s gave %s\n', modules{k}, mat2str(p, 17));
        failures = failures + 1;
    end
    if isempty(strfind(evalc(['help ' modules{k}]), upper(modules{k})))
        fprintf('FAIL: %s has no help\n', modules{k});
        failures = failures + 1;
    end
end
end
