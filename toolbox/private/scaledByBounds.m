function [x, range, halved] = scaledByBounds(values, low, high)
% The rows of values scaled to [0, 1] in each column by its bounds, as
% korvane_cluster scales its data and korvane_assign new points: a column
% whose bounds are equal only shifted, one whose range overflows (finite
% bounds of both signs near realmax) scaled by halves.  Also the range of
% each column (1 where the bounds are equal) and which are halved.
range = high - low;
halved = ~isfinite(range);
range(range == 0) = 1;
x = bsxfun(@rdivide, bsxfun(@minus, values, low), range);
for j = find(halved)
    x(:, j) = (values(:, j) / 2 - low(j) / 2) / (high(j) / 2 - low(j) / 2);
end
end
