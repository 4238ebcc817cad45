function time_modules (otherDir)
  % Times each module against korvane_ref, the formula as a plain loop built
  % by the same compiler without SIMD, on the same data in the same run, and
  % prints the ratio: with factors that vary from point to point, and with
  % the same factors for every point (each point takes point 0's).  Needs
  % build/octave and build/bench on the path.  With otherDir, a folder of
  % other builds of the modules, also times those on the same data and
  % prints how much faster the modules on the path are.
  if (nargin < 1)
    otherDir = "";
  endif
  % {module, numPoints, numParams}
  cases = {
    "korvane_f", 8000, 3
    "korvane_f", 4000, 40
    "korvane_f", 3000, 80
    "korvane_fp", 50001, 3
  };
  % Load each module once before timing it.
  evalc ("a = korvane_f (1, 0, 0, 1, 0); a = korvane_fp (1, 0, 0, 1, 0); a = korvane_ref (1, 0, 0, 1);");
  others = struct ();
  if (! isempty (otherDir))
    addpath (otherDir);
    others.korvane_f = str2func ("korvane_f");
    others.korvane_fp = str2func ("korvane_fp");
    rmpath (otherDir);
    evalc ("a = others.korvane_f (1, 0, 0, 1, 0); a = others.korvane_fp (1, 0, 0, 1, 0);");
  endif
  rand ("seed", 3);
  printf ("%-11s %7s %4s %-8s %14s %15s %7s", "module", "points", "M", "factors",
          "plain ns/pair", "module ns/pair", "ratio");
  if (! isempty (otherDir))
    printf (" %13s %9s", "other ns/pair", "vs other");
  endif
  printf ("\n");
  for c = 1:rows (cases)
    [module, n, m] = cases{c, :};
    x = rand (n, m);
    varied = 1 + rand (n, m);
    for kind = {"vary", "same"}
      s = varied;
      if (strcmp (kind{1}, "same"))
        s = repmat (varied(1, :), n, 1);
      endif
      f = str2func (module);
      tic;
      evalc ("p = f (n, x, s, m, 0);");
      seconds = toc;
      tic;
      reference = korvane_ref (n, x, s, m);
      plain = toc;
      pairs = n ^ 2;
      printf ("%-11s %7d %4d %-8s %14.2f %15.2f %6.2fx", module, n, m, kind{1},
              1e9 * plain / pairs, 1e9 * seconds / pairs, plain / seconds);
      if (! isempty (otherDir))
        g = others.(module);
        tic;
        evalc ("q = g (n, x, s, m, 0);");
        other = toc;
        printf (" %13.2f %8.2fx", 1e9 * other / pairs, other / seconds);
      endif
      printf ("\n");
      if (n <= 50000 && ! isequal (p, reference))
        printf ("  (!) %s differs from the plain loop\n", module);
      endif
    endfor
  endfor
  if (! isempty (otherDir))
    % A call with many points and parameters, against the other build only
    % (the plain loop would take minutes): factors that vary.
    n = 60000;
    m = 80;
    x = rand (n, m);
    s = 1 + rand (n, m);
    tic;
    evalc ("p = korvane_f (n, x, s, m, 0);");
    seconds = toc;
    tic;
    evalc ("q = others.korvane_f (n, x, s, m, 0);");
    other = toc;
    printf ("korvane_f %d x %d, factors that vary: %.1f s, the other build %.1f s: %.2fx\n",
            n, m, seconds, other, other / seconds);
  endif
endfunction
