function [picked, labels] = reference_cluster(data, radii, squash, accept, reject)
% Subtractive clustering written out step by step, point by point, for the
% tests to hold korvane_cluster against: each column scaled to [0, 1] by
% its minimum and maximum (a column of one value only shifted), the
% potentials of the plain loop (reference_potentials), then the candidates
% in turn (reference_centres).  picked: the indices of the centres in the
% order found; labels: the nearest centre of each point in the distance
% scaled by 1./radii.
[n, m] = size(data);
x = zeros(n, m);
for j = 1:m
    span = max(data(:, j)) - min(data(:, j));
    if span == 0
        span = 1;
    end
    for i = 1:n
        x(i, j) = (data(i, j) - min(data(:, j))) / span;
    end
end
s = zeros(n, m);
for j = 1:m
    s(:, j) = 1 / radii(j);
end
p = reference_potentials(x, s)';
[picked, labels] = reference_centres(x, p, radii, squash, accept, reject, Inf);
end
