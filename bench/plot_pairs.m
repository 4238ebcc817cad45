function plot_pairs (source, target)
  % Draws the time per pair of each row computation against numParams, from
  % the JSON of kernel_bench (--benchmark_out), into target (SVG, or PNG
  % where its name ends in .png), with Octave's gnuplot toolkit.
  runs = jsondecode (fileread (source)).benchmarks;
  % {benchmark, label}: what each module runs, and where
  series = {
    "PlainLoop", "the formula as a plain loop"
    "WholeCall/SymmetricExactExp", "korvane_f and korvane_fp, same factors for every point"
    "TilesExactExp", "korvane_f and korvane_fp, factors that vary"
    "TilesLibraryExp", "korvane_f off glibc (std::exp), factors that vary"
    "TilesSleefExp", "korvane_fp above 50000 points off glibc (SLEEF)"
    "ArraysSleefExp2", "korvane_fp above 50000 points on x86 CPUs without AVX2"
  };
  warning ("off", "Octave:gnuplot-graphics", "local");
  warning ("off", "print:nogs", "local");
  graphics_toolkit ("gnuplot");
  f = figure ("visible", "off");
  hold on;
  for s = 1:rows (series)
    m = [];
    ns = [];
    for r = 1:numel (runs)
      run = runs(r);
      if (iscell (runs))
        run = runs{r};
      endif
      % name/numPoints/numParams[/...]
      key = series{s, 1};
      if (strncmp (run.name, [key "/"], numel (key) + 1) && isfield (run, "ns_per_pair"))
        parts = strsplit (run.name(numel (key) + 2:end), "/");
        m(end + 1) = str2double (parts{2});
        ns(end + 1) = run.ns_per_pair;
      endif
    endfor
    [m, order] = sort (m);
    plot (m, ns(order), "-o", "linewidth", 1.5, "markersize", 4);
  endfor
  hold off;
  set (gca (), "fontsize", 9, "yscale", "log");
  ylim ([0.5 500]);
  xlabel ("numParams");
  ylabel ("ns per pair of points, one thread");
  legend (series(:, 2), "location", "southoutside", "interpreter", "none");
  legend ("boxoff");
  grid on;
  device = "-dsvg";
  if (numel (target) > 4 && strcmp (target(end-3:end), ".png"))
    device = "-dpngcairo";
  endif
  print (f, target, device, "-S720,640");
  close (f);
endfunction
