function [picked, labels] = reference_cluster(data, radii, squash, accept, reject)
% Subtractive clustering written out step by step, point by point, for the
% tests to hold korvane_cluster against: each column scaled to [0, 1] by
% its minimum and maximum (a column of one value only shifted), the
% potentials of the plain loop (reference_potentials), then the candidates
% in turn.  picked: the indices of the centres in the order found; labels:
% the nearest centre of each point in the distance scaled by 1./radii.
% Distances in units of radii: each coordinate divided by its radius, then
% the differences squared and summed.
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
picked = [];
pFirst = max(p);
while true
    % The candidate: the highest potential, the lowest index on a tie.
    c = 1;
    for i = 2:n
        if p(i) > p(c)
            c = i;
        end
    end
    if p(c) <= 0
        break;
    end
    take = false;
    if p(c) > accept * pFirst
        take = true;
    elseif p(c) < reject * pFirst
        break;
    else
        dmin = Inf;
        for k = 1:numel(picked)
            d = 0;
            for j = 1:m
                d = d + (x(c, j) / radii(j) - x(picked(k), j) / radii(j))^2;
            end
            dmin = min(dmin, sqrt(d));
        end
        take = dmin + p(c) / pFirst >= 1;
    end
    if take
        picked(end + 1) = c; %#ok<AGROW>
        pc = p(c);
        for i = 1:n
            d = 0;
            for j = 1:m
                d = d + (x(i, j) / (squash * radii(j)) - x(c, j) / (squash * radii(j)))^2;
            end
            p(i) = p(i) - pc * exp(-4 * d);
        end
    else
        p(c) = 0;
    end
end
labels = zeros(n, 1);
for i = 1:n
    best = Inf;
    for k = 1:numel(picked)
        d = 0;
        for j = 1:m
            d = d + (x(i, j) / radii(j) - x(picked(k), j) / radii(j))^2;
        end
        if d < best
            best = d;
            labels(i) = k;
        end
    end
end
picked = picked(:);
end
