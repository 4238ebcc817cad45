function labels = kmeans_baseline(x, k, restarts)
% k-means (Lloyd's iterations from k-means++ seeds) on the rows of x, the
% best of several restarts by the sum of squared distances: the baseline
% that korvane_cluster's results are held against.  Seeded from k and the
% size of x, so that the same data always give the same labels.
if nargin < 3
    restarts = 10;
end
state = rand('state');
rand('state', 1000 * k + numel(x));
n = size(x, 1);
bestCost = Inf;
for r = 1:restarts
    centres = x(1 + floor(rand() * n), :);
    for c = 2:k
        d = min(squaredDistances(x, centres), [], 2);
        pick = find(cumsum(d) >= rand() * sum(d), 1);
        if isempty(pick)
            pick = 1 + floor(rand() * n);
        end
        centres(c, :) = x(pick, :);
    end
    previous = zeros(n, 1);
    for iteration = 1:300
        [d, assigned] = min(squaredDistances(x, centres), [], 2);
        if isequal(assigned, previous)
            break;
        end
        previous = assigned;
        for c = 1:k
            if any(assigned == c)
                centres(c, :) = mean(x(assigned == c, :), 1);
            end
        end
    end
    if sum(d) < bestCost
        bestCost = sum(d);
        labels = assigned;
    end
end
rand('state', state);
end

function d = squaredDistances(x, centres)
d = repmat(sum(x .^ 2, 2), 1, size(centres, 1)) + repmat(sum(centres .^ 2, 2)', size(x, 1), 1) - ...
    2 * x * centres';
end
