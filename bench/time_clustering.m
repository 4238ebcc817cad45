function time_clustering (sizes)
  % Times korvane_potentials and korvane_cluster as users call them, with
  % the functions on the path (and tests/octave, for gaussian_clusters and
  % sklearn_data):
  %   - korvane_potentials on one thread and on every CPU, 60000 points of
  %     40 columns, factors that vary and the same for every point;
  %   - korvane_cluster on Gaussian clusters of sizes(k) points (default
  %     20000, 60000 and 200000) in 2, 10 and 40 columns, radii chosen from
  %     the data, against korvane_potentials alone on the same scaled data;
  %   - korvane_cluster where nearly every point is a centre: python3-
  %     sklearn's digits (when sklearn_data finds them) repeated to 10000
  %     points.
  % Each time is the fastest of 3 calls (one for calls over 20 s).
  if (nargin < 1 || isempty (sizes))
    sizes = [20000 60000 200000];
  endif
  cpus = nproc ();
  printf ("%d CPUs available to this process\n", cpus);
  warning ("off", "korvane:cluster:manyCentres");

  printf ("\nkorvane_potentials, 60000 x 40\n%-8s %12s %12s %9s %8s\n", "factors", "1 thread s", ...
          sprintf ("%d threads s", cpus), "speed-up", "per CPU");
  rand ("seed", 5);
  x = rand (60000, 40);
  for form = {"vary", "same"}
    if (strcmp (form{1}, "vary"))
      s = 2 + rand (60000, 40);
    else
      s = 2.5 * ones (1, 40);
    endif
    one = fastest (@() korvane_potentials (x, s, "Threads", 1, "Progress", false));
    all = fastest (@() korvane_potentials (x, s, "Progress", false));
    printf ("%-8s %12.2f %12.3f %9.2f %8.2f\n", form{1}, one, all, one / all, one / all / cpus);
  endfor

  printf ("\nkorvane_cluster on Gaussian clusters, every CPU, radii chosen\n");
  printf ("%7s %3s %8s %8s %14s %12s %7s\n", "points", "M", "radius", "centres", "potentials s", ...
          "cluster s", "ratio");
  for n = sizes
    for m = [2 10 40]
      randn ("seed", n + m); rand ("seed", n + m);
      data = gaussian_clusters (n, m, 8, 10, 1);
      [c, ~, ~, ~, radii] = korvane_cluster (data, "auto", "Progress", false);
      scaled = (data - min (data)) ./ (max (data) - min (data));
      alone = fastest (@() korvane_potentials (scaled, 1 ./ radii, "Progress", false));
      whole = fastest (@() korvane_cluster (data, "auto", "Progress", false));
      printf ("%7d %3d %8.3f %8d %14.3f %12.3f %7.2f\n", n, m, radii(1), rows (c), alone, whole, ...
              whole / alone);
    endfor
  endfor

  [digits, ~, found] = sklearn_data ("digits");
  if (found)
    randn ("seed", 6);
    data = repmat (digits, 6, 1);
    data = data(1:10000, :) + 0.5 * randn (10000, 64);
    for r = [0.3 1 2.2]
      tic;
      c = korvane_cluster (data, r, "Progress", false);
      t = toc;
      printf ("digits repeated to 10000 x 64 with noise, radius %.1f: %d centres in %.2f s\n", r, rows (c), t);
    endfor
  endif
endfunction

function best = fastest (call)
  best = Inf;
  for k = 1:3
    tic;
    call ();
    best = min (best, toc);
    if (best > 20)
      break;
    endif
  endfor
endfunction
