function time_modules ()
  % Times each module against korvane_ref, the formula as a plain loop built
  % by the same compiler without SIMD, on the same data in the same run, and
  % prints the ratio.  Needs build/octave and build/bench on the path.
  % {module, numPoints, numParams}
  cases = {
    "korvane_f", 8000, 3
    "korvane_f", 4000, 40
    "korvane_f", 3000, 80
    "korvane_fp", 50001, 3
  };
  % Load each module once before timing it.
  evalc ("a = korvane_f (1, 0, 0, 1, 0); a = korvane_fp (1, 0, 0, 1, 0); a = korvane_ref (1, 0, 0, 1);");
  rand ("seed", 3);
  printf ("%-11s %7s %4s %16s %16s %7s\n", "module", "points", "M",
          "plain ns/pair", "module ns/pair", "ratio");
  for c = 1:rows (cases)
    [module, n, m] = cases{c, :};
    x = rand (n, m);
    s = 1 + rand (n, m);
    f = str2func (module);
    tic;
    evalc ("p = f (n, x, s, m, 0);");
    seconds = toc;
    tic;
    reference = korvane_ref (n, x, s, m);
    plain = toc;
    pairs = n ^ 2;
    printf ("%-11s %7d %4d %16.2f %16.2f %6.2fx\n", module, n, m,
            1e9 * plain / pairs, 1e9 * seconds / pairs, plain / seconds);
    if (n <= 50000 && ! isequal (p, reference))
      printf ("  (!) %s differs from the plain loop\n", module);
    endif
  endfor
endfunction
