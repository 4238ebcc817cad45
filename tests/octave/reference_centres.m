function [picked, labels, left] = reference_centres(x, p, radii, squash, accept, reject, maxCentres)
% korvane_centres written out step by step, point by point: from the
% potentials p of the points x (rows), the candidates in turn, at most
% maxCentres centres.  picked: the indices of the centres in the order
% found; labels: the nearest centre of each point in the distance scaled by
% 1./radii, ties to the lower label; left: the potentials left.  Distances
% in units of radii: each coordinate divided by its radius (times squash
% for the influence taken off), then the differences squared and summed.
% A square is a product, t * t: Octave's t^2 differs from it in the last
% bit for some t.
[n, m] = size(x);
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
            d = 0;
            for j = 1:m
                t = x(c, j) / radii(j) - x(picked(k), j) / radii(j);
                d = d + t * t;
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
                t = x(i, j) / (squash * radii(j)) - x(c, j) / (squash * radii(j));
                d = d + t * t;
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
            t = x(i, j) / radii(j) - x(picked(k), j) / radii(j);
            d = d + t * t;
        end
        if d < best
            best = d;
            labels(i) = k;
        end
    end
end
picked = picked(:);
left = p;
end
