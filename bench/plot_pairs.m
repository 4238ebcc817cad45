function plot_pairs (source, target)
  % Draws the time per pair of each row computation against numParams, from
  % the JSON of kernel_bench (--benchmark_out), into target (SVG, or PNG
  % where its name ends in .png), with Octave's gnuplot toolkit.
  runs = jsondecode (fileread (source)).benchmarks;
  % {benchmark, label}
  series = {
    "PlainLoop", "plain loop (std::exp)"
    "TilesLibraryExp", "tiles, std::exp lane by lane"
    "TilesExactExp", "tiles, exact vector exp"
    "ArraysSleefExp4", "pipeline, whole arrays, row by row (SLEEF)"
    "TilesSleefExp", "pipeline, tiles (SLEEF)"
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
      parts = strsplit (run.name, "/");
      if (strcmp (parts{1}, series{s, 1}) && numel (parts) == 3 && isfield (run, "ns_per_pair"))
        m(end + 1) = str2double (parts{3});
        ns(end + 1) = run.ns_per_pair;
      endif
    endfor
    [m, order] = sort (m);
    plot (m, ns(order), "-o", "linewidth", 1.5, "markersize", 4);
  endfor
  hold off;
  set (gca (), "fontsize", 9, "yscale", "log");
  ylim ([1 20000]);
  xlabel ("numParams");
  ylabel ("ns per pair of points");
  legend (series(:, 2), "location", "northwest", "interpreter", "none");
  legend ("boxoff");
  grid on;
  device = "-dsvg";
  if (numel (target) > 4 && strcmp (target(end-3:end), ".png"))
    device = "-dpngcairo";
  endif
  print (f, target, device, "-S720,450");
  close (f);
endfunction
