function failures = check_built_modules(modules)
% A short call of each built module and of korvane_potentials: the
% hand-computed potentials of two points, and the help text beside the
% module; korvane_potentials must compute on more than one thread where the
% process has more than one CPU.  Returns the number of failures.
failures = 0;
p = korvane_potentials([0; 1], [1; 2]);
if ~isequal(p, [1 + exp(-16); 1 + exp(-4)])
    fprintf('FAIL: korvane_potentials gave %s\n', mat2str(p, 17));
    failures = failures + 1;
end
[~, threads] = korvane_potentials(rand(4096, 1), 1);
if nproc() > 1 && threads < 2
    fprintf('FAIL: korvane_potentials computed on %d thread(s) of %d CPUs\n', threads, nproc());
    failures = failures + 1;
end
for k = 1:numel(modules)
    f = str2func(modules{k});
    evalc('p = f(2, [0; 1], [1; 2], 1, 0);');
    if ~isequal(p, [1 + exp(-16), 1 + exp(-4)])
        fprintf('FAIL: %s gave %s\n', modules{k}, mat2str(p, 17));
        failures = failures + 1;
    end
end
for name = [modules, {'korvane_potentials'}]
    if isempty(strfind(evalc(['help ' name{1}]), upper(name{1})))
        fprintf('FAIL: %s has no help\n', name{1});
        failures = failures + 1;
    end
end
end
