function sample_quality (n, samples)
  % How many reference rows korvane_cluster's 'Sample' needs: on sets like
  % users' (Gaussian mixtures, clusters of very different sizes with one of
  % 0.5 % of the points, python3-sklearn's digits repeated with noise), the
  % centres and labels of 'Sample', K against those of the exact call
  % (adjusted Rand index), and both against the true classes, with the
  % time of each.  Needs the functions on the path and tests/octave (for
  % gaussian_clusters, adjusted_rand and sklearn_data).
  if (nargin < 1 || isempty (n))
    n = 100000;
  endif
  if (nargin < 2 || isempty (samples))
    samples = [500 1000 2000 4000 8000];
  endif
  warning ("off", "all");
  printf ("%d CPUs; %d points a set\n", nproc (), n);
  printf ("%-34s %7s %8s %8s %9s %9s %8s\n", "set", "Sample", "centres", "seconds", ...
          "ARI exact", "ARI true", "radius");
  for s = 1:4
    [x, truth, name] = makeSet (s, n);
    t = tic ();
    [c, ~, exact, ~, radii] = korvane_cluster (x, [], "Progress", false);
    seconds = toc (t);
    printf ("%-34s %7s %8d %8.2f %9s %9.2f %8.3f\n", name, "exact", rows (c), seconds, "1", ...
            adjusted_rand (exact, truth), radii(1));
    for k = samples
      t = tic ();
      [c, ~, labels] = korvane_cluster (x, radii, "Sample", k, "Progress", false);
      seconds = toc (t);
      printf ("%-34s %7d %8d %8.2f %9.3f %9.2f\n", "", k, rows (c), seconds, ...
              adjusted_rand (labels, exact), adjusted_rand (labels, truth));
    endfor
  endfor
endfunction

function [x, truth, name] = makeSet (s, n)
  randn ("seed", 10 + s); rand ("seed", 10 + s);
  switch (s)
    case 1
      [x, truth] = gaussian_clusters (n, 10, 8, 10, 1);
      name = "8 Gaussian clusters, 10 columns";
    case 2
      [x, truth] = gaussian_clusters (n, 40, 6, 10, 1);
      name = "6 Gaussian clusters, 40 columns";
    case 3
      % Sizes 40 %, 25 %, 15 %, 10 %, 5 %, 3 %, 1.5 % and 0.5 %.
      share = [0.4 0.25 0.15 0.1 0.05 0.03 0.015 0.005];
      truth = repelem ((1:8)', round (share * n));
      truth = [truth; ones(n - numel (truth), 1)];
      centres = 10 * rand (8, 10);
      x = centres(truth, :) + randn (n, 10);
      order = randperm (n);
      x = x(order, :);
      truth = truth(order);
      name = "8 clusters of 40 % down to 0.5 %";
    case 4
      [digits, classes, found] = sklearn_data ("digits");
      if (! found)
        x = rand (n, 64);
        truth = ones (n, 1);
        name = "(no digits: uniform)";
        return;
      endif
      pick = 1 + mod (0:n - 1, rows (digits))';
      x = digits(pick, :) + 0.5 * randn (n, 64);
      truth = classes(pick);
      name = "digits repeated with noise, 64";
  endswitch
endfunction
