function status = run_parallel_tests()
% One korvane_potentials call spread over processes with Octave's parallel
% package (Debian's octave-parallel), as docs/clustering.md shows it: the
% rows cut into pieces of 'At', each piece computed in a process of its
% own by pararrayfun, the pieces put back together, are the one call's
% potentials bit for bit.  Returns the number of failures, or 77 (skipped)
% where the package is not installed.
status = 77;
try
    pkg('load', 'parallel');
catch
    fprintf('the parallel package is not installed: skipped\n');
    return;
end
results = [0 0];
randn('seed', 51); rand('seed', 51);
x = [randn(20000, 4); randn(10000, 4) + 3];
for factors = {[2 1 0.5 3], 1 + rand(30000, 4)}
    s = factors{1};
    whole = korvane_potentials(x, s);
    % Pieces of 7001 rows (the last one shorter), each in a process of its
    % own, one thread a process.
    edges = [0:7001:29999, 30000];
    piece = @(k) korvane_potentials(x, s, 'At', x(edges(k) + 1:edges(k + 1), :), 'Threads', 1);
    parts = pararrayfun(2, piece, 1:numel(edges) - 1, 'UniformOutput', false);
    spread = vertcat(parts{:});
    results = tally(results, same_bits(spread, whole), ...
                    sprintf('factors %d-by-%d: the pieces of pararrayfun are not the one call', ...
                            rows(s), columns(s)));
end
fprintf('korvane_potentials over processes: %d passed, %d failed\n', results(1), results(2));
status = results(2);
end
