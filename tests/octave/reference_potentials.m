function p = reference_potentials(x, s)
% The potentials of the points in the rows of x with the factors s, written
% out in the order of the formula: difference, product, square, the sum
% over j in increasing order, the product with -4, exp, and the sum over k
% in increasing order, one point k at a time for all rows.
n = size(x, 1);
p = zeros(1, n);
for k = 1:n
    sumsq = zeros(n, 1);
    for j = 1:size(x, 2)
        d = (x(:, j) - x(k, j)) * s(k, j);
        sumsq = sumsq + d .* d;
    end
    p = p + exp(sumsq * (-4.0))';
end
end
