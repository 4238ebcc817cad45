function time_sampled (sizes, columns, exactUpTo)
  % korvane_cluster's time by the number of points N and of columns M, on
  % 8 Gaussian clusters, every CPU, radii chosen from the data: exact (up
  % to exactUpTo points) and with 'Sample', 'auto', with the adjusted Rand
  % index of the sampled labels against the exact ones (where there are
  % exact ones) and against the true clusters.  Needs the functions on the
  % path and tests/octave (gaussian_clusters, adjusted_rand).
  if (nargin < 1 || isempty (sizes))
    sizes = [1e4 1e5 1e6 1e7];
  endif
  if (nargin < 2 || isempty (columns))
    columns = [2 10 40];
  endif
  if (nargin < 3 || isempty (exactUpTo))
    exactUpTo = 1e6;
  endif
  warning ("off", "all");
  printf ("%d CPUs\n%9s %3s %10s %10s %9s %9s %9s\n", nproc (), "N", "M", "exact s", ...
          "sampled s", "centres", "ARI exact", "ARI true");
  for n = sizes
    for m = columns
      if (n * m > 1e8)
        continue;  # beyond this machine's memory for the steps
      endif
      randn ("seed", 60 + m); rand ("seed", 60 + m);
      [x, truth] = gaussian_clusters (n, m, 8, 10, 1);
      t = tic ();
      [c, ~, sampled, ~, radii] = korvane_cluster (x, [], "Sample", "auto", "Progress", false);
      ts = toc (t);
      te = NaN;
      agree = NaN;
      if (n <= exactUpTo)
        t = tic ();
        [~, ~, exact] = korvane_cluster (x, radii, "Progress", false);
        te = toc (t);
        agree = adjusted_rand (sampled, exact);
      endif
      printf ("%9d %3d %10.2f %10.2f %9d %9.3f %9.3f\n", n, m, te, ts, rows (c), agree, ...
              adjusted_rand (sampled, truth));
      fflush (stdout);
    endfor
  endfor
endfunction
