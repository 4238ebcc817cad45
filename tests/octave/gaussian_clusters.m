function [x, classes] = gaussian_clusters(n, m, k, spread, width)
% n points in m columns about k centres drawn uniformly in [0, spread]^m,
% each coordinate Gaussian of the given width about its centre; point i
% belongs to cluster classes(i) = 1 + mod(i - 1, k).  Draws first from
% rand, then from randn, as the caller has seeded them.
centres = spread * rand(k, m);
classes = 1 + mod(0:n - 1, k)';
x = centres(classes, :) + width * randn(n, m);
end
