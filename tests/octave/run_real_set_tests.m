function status = run_real_set_tests()
% korvane_cluster with the radii chosen from the data, on the data sets
% Debian's python3-sklearn ships as files (sklearn_data): for each, between
% 2 and 30 centres, and labels that agree with the classes (adjusted Rand
% index) about as well as k-means told the true number of classes, on the
% same scaled data.  Wine is held to a bound of its own: its classes differ
% in a few of its 13 columns, where k-means, which weighs every column by
% its spread within the clusters, finds them better than one radius for
% every column does (docs/clustering.md).  Prints a line per set and
% returns the number of failures, or 77 (skipped) when the files are not
% there.  Before them, Gaussian clusters well apart in 10 to 80 columns:
% as many centres as clusters, and every point with its own cluster's.
warning('off', 'korvane:cluster:oneCentre');
results = [0 0];
randn('seed', 3); rand('seed', 3);
for m = [10 40 80]
    for k = [3 8]
        [x, classes] = gaussian_clusters(2000, m, k, 10, 1);
        [found, ~, labels, ~, radii] = korvane_cluster(x, 'auto', 'Progress', false);
        ari = adjusted_rand(labels, classes);
        fprintf('%d Gaussian clusters in %2d columns: radius %.2f, %d centres, ARI %.2f\n', ...
                k, m, radii(1), size(found, 1), ari);
        results = tally(results, size(found, 1) == k && ari >= 0.95, ...
                        sprintf('%d clusters in %d columns: %d centres, ARI %.2f', k, m, size(found, 1), ari));
    end
end
% {set, the least adjusted Rand index: below k-means's by at most this, or
% at least this; the least agreement of the second half's labels from a
% model of the first half (korvane_assign) with the whole set's (0: none
% asked: on wine and digits the steps on half the points find other
% centres, docs/clustering.md)}
sets = {
    'iris', 'kmeans', 0.1, 0.9
    'wine', 'atLeast', 0.5, 0
    'breast_cancer', 'kmeans', 0.1, 0.85
    'digits', 'kmeans', 0.1, 0
};
for s = 1:size(sets, 1)
    [name, rule, margin, halves] = sets{s, :};
    [x, classes, found] = sklearn_data(name);
    if ~found
        fprintf('real sets: python3-sklearn''s %s not found: skipped\n', name);
        status = results(2);
        if status == 0
            status = 77;
        end
        return;
    end
    [centres, ~, labels, ~, radii] = korvane_cluster(x, 'auto', 'Progress', false);
    ari = adjusted_rand(labels, classes);
    scaled = (x - repmat(min(x), size(x, 1), 1)) ./ repmat(max(max(x) - min(x), eps), size(x, 1), 1);
    k = numel(unique(classes));
    kmeansAri = adjusted_rand(kmeans_baseline(scaled, k), classes);
    fprintf('%-14s %4d x %2d, %2d classes: radius %.2f, %2d centres, ARI %.2f (k-means: %.2f)\n', ...
            name, size(x, 1), size(x, 2), k, radii(1), size(centres, 1), ari, kmeansAri);
    c = size(centres, 1);
    results = tally(results, c >= 2 && c <= 30, sprintf('%s: %d centres', name, c));
    if strcmp(rule, 'kmeans')
        results = tally(results, ari >= kmeansAri - margin, ...
                        sprintf('%s: ARI %.2f, more than %.1f below k-means''s %.2f', name, ari, margin, kmeansAri));
    else
        results = tally(results, ari >= margin, sprintf('%s: ARI %.2f below %.2f', name, ari, margin));
    end
    % A model of the odd rows, the even rows assigned.
    [~, ~, ~, ~, ~, model] = korvane_cluster(x(1:2:end, :), 'auto', 'Progress', false);
    agree = adjusted_rand(korvane_assign(model, x(2:2:end, :)), labels(2:2:end));
    fprintf('%-14s the even rows from a model of the odd: ARI %.2f against the whole set''s labels\n', ...
            name, agree);
    results = tally(results, agree >= halves, ...
                    sprintf('%s: the even rows from a model of the odd, ARI %.2f below %.2f', name, agree, halves));
end
fprintf('real sets: %d passed, %d failed\n', results(1), results(2));
status = results(2);
end
