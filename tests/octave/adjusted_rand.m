function ari = adjusted_rand(a, b)
% The adjusted Rand index of two labellings of the same points (Hubert and
% Arabie, 1985): 1 for the same partition, about 0 for chance.
[~, ~, a] = unique(a(:));
[~, ~, b] = unique(b(:));
table = accumarray([a, b], 1);
pairs = @(v) sum(v .* (v - 1) / 2);
both = pairs(table(:));
rows = pairs(sum(table, 2));
cols = pairs(sum(table, 1));
total = numel(a) * (numel(a) - 1) / 2;
expected = rows * cols / total;
most = (rows + cols) / 2;
if most == expected
    ari = 1;
else
    ari = (both - expected) / (most - expected);
end
end
