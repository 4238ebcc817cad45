function [picked, labels, left] = reference_centres(x, p, radii, squash, accept, reject, maxCentres)
% korvane_centres written out step by step, point by point: from the
% potentials p of the points x (rows), the candidates in turn, at most
% maxCentres centres.  picked: the indices of the centres in the order
% found; labels: the nearest centre of each point in the distance scaled by
% 1./radii, ties to the lower label; left: the potentials left.  Distances
% in units of radii: each coordinate divided by its radius (times squash
% for the influence taken off), then the differences squared and summed.
n = size(x, 1);
p = p(:);
picked = [];
pFirst = max(p);
while numel(picked) < maxCentres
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
            dmin = min(dmin, sqrt(squaredDistance(x, c, picked(k), radii)));
        end
        take = dmin + p(c) / pFirst >= 1;
    end
    if take
        picked(end + 1) = c; %#ok<AGROW>
        pc = p(c);
        for i = 1:n
            p(i) = p(i) - pc * exp(-4 * squaredDistance(x, i, c, squash * radii));
        end
    else
        p(c) = 0;
    end
end
labels = zeros(n, 1);
for i = 1:n
    best = Inf;
    for k = 1:numel(picked)
        d = squaredDistance(x, i, picked(k), radii);
        if d < best
            best = d;
            labels(i) = k;
        end
    end
end
picked = picked(:);
left = p;
end

function d = squaredDistance(x, a, b, units)
% The squared distance of points a and b, each coordinate j divided by
% units(j) first, the squares summed in increasing j.  A square is a
% product: Octave's t^2 differs from t * t in the last bit for some t.
d = 0;
for j = 1:size(x, 2)
    t = x(a, j) / units(j) - x(b, j) / units(j);
    d = d + t * t;
end
end
