function p = reference_potentials(x, s, at)
% The potentials of the points in the rows of x with the factors s (a row
% for each point), at the points themselves or at the rows of at, written
% out in the order of the formula: difference, product, square, the sum
% over j in increasing order, the product with -4, exp, and the sum over k
% in increasing order, one point k at a time for all rows.  A row, 1-by-Q.
if nargin < 3
    at = x;
end
p = zeros(1, size(at, 1));
for k = 1:size(x, 1)
    sumsq = zeros(size(at, 1), 1);
    for j = 1:size(x, 2)
        d = (at(:, j) - x(k, j)) * s(k, j);
        sumsq = sumsq + d .* d;
    end
    p = p + exp(sumsq * (-4.0))';
end
end
