function [labels, distances] = korvane_assign(model, points)
%KORVANE_ASSIGN  The cluster of new points, from a model of korvane_cluster.
%
%   LABELS = KORVANE_ASSIGN(MODEL, POINTS) returns the N-by-1 labels of the
%   rows of POINTS (N-by-M): the nearest of the model's centres, in the
%   distance korvane_cluster labels its points by (the data scaled as the
%   model's data were, by their lower and upper bounds, then divided by
%   the radii), ties to the lower label.  MODEL is korvane_cluster's sixth
%   output:
%       [centres, sigmas, labels, potentials, radii, model] = korvane_cluster(data, ...);
%   and KORVANE_ASSIGN(MODEL, DATA) gives LABELS exactly.  Points outside
%   the model's range go to their nearest centre as any other.
%
%   [LABELS, DISTANCES] = KORVANE_ASSIGN(...) also returns the squared
%   distance of each point to its centre, in those units (sum over the
%   columns of the squared differences of the scaled coordinates divided
%   by the radii).
%
%   The model is a struct:
%     centres   C-by-M, in the units of the data, the rows found
%     sigmas    1-by-M
%     radii     1-by-M, as fractions of each column's range
%     lower     1-by-M, upper 1-by-M: the bounds the data were scaled by
%               (the columns' minimum and maximum, or 'Bounds')
%     squash    the Squash of the call
%
%   POINTS must be real, full, numeric, without NaN or Inf, with the
%   model's M columns.  Time and memory: N * C * M, a column at a time.
%
%   Example:
%       x = [randn(300, 2); randn(300, 2) + 6];
%       [~, ~, ~, ~, ~, model] = korvane_cluster(x(1:2:end, :));
%       labels = korvane_assign(model, x(2:2:end, :));   % the other half
%
%   See also KORVANE_CLUSTER.

% Written in the syntax common to MATLAB and Octave.
if nargin ~= 2
    error('korvane:assign:arguments', 'korvane_assign: takes MODEL and POINTS');
end
fields = {'centres', 'radii', 'lower', 'upper'};
if ~isstruct(model) || ~isscalar(model) || ~all(isfield(model, fields))
    error('korvane:assign:model', ...
          'korvane_assign: MODEL must be the sixth output of korvane_cluster');
end
m = size(model.centres, 2);
if ~isnumeric(points) || ~isreal(points) || issparse(points) || ndims(points) ~= 2 || ...
   size(points, 2) ~= m
    error('korvane:assign:points', ...
          'korvane_assign: POINTS must be a real, full, numeric matrix of %d columns', m);
end
points = double(points);
if any(~isfinite(points(:)))
    error('korvane:assign:nonFinite', 'korvane_assign: POINTS hold NaN or Inf');
end
rows = dividedRows(points, model);
centres = dividedRows(model.centres, model);
n = size(points, 1);
labels = ones(n, 1);
distances = Inf(n, 1);
for k = 1:size(centres, 1)
    % The squared distance, its columns in order (as the compiled labels
    % sum them).
    s = zeros(n, 1);
    for j = 1:m
        d = rows(:, j) - centres(k, j);
        s = s + d .* d;
    end
    nearer = s < distances;
    distances(nearer) = s(nearer);
    labels(nearer) = k;
end
end

function rows = dividedRows(values, model)
% The points scaled as korvane_cluster scales its data, divided by the radii.
rows = bsxfun(@rdivide, scaledByBounds(values, model.lower, model.upper), model.radii);
end

%!test
%! % The model's own data: the labels of korvane_cluster, exactly.
%! rand ('seed', 4); randn ('seed', 4);
%! x = [randn(200, 2) * 0.3; randn(200, 2) * 0.3 + 5];
%! [c, s, labels, p, r, model] = korvane_cluster (x, 0.3);
%! assert (korvane_assign (model, x), labels);
%! assert (korvane_assign (model, [5 5; 0 0]), [labels(201); labels(1)]);

%!error <MODEL must be> korvane_assign (struct ('centres', 1), 1)
%!error <of 2 columns> korvane_assign (struct ('centres', [1 2], 'radii', [1 1], 'lower', [0 0], 'upper', [1 1]), [1 2 3])

%!demo
%! % Cluster half of the points, then assign the other half.
%! randn ('seed', 5);
%! x = [randn(300, 2) * 0.5; randn(300, 2) * 0.5 + 4];
%! [centres, ~, ~, ~, ~, model] = korvane_cluster (x(1:2:end, :));
%! labels = korvane_assign (model, x(2:2:end, :));
%! printf ('%d centres; the other half''s points per cluster: %s\n', rows (centres), ...
%!         mat2str (accumarray (labels, 1)'));
