function time_threads (threadsDir, wholeCall)
  % Times the modules built with threads (in threadsDir) against those on
  % the path, built without, on the same data in the same run, and (unless
  % wholeCall is false) a whole call of 200000 points and 40 parameters with
  % threads.
  if (nargin < 2)
    wholeCall = true;
  endif
  plain = @korvane_f;
  addpath (threadsDir);
  threaded = str2func ("korvane_f");
  rmpath (threadsDir);
  if (isempty (strfind (functions (threaded).file, threadsDir)))
    error ("time_threads: no threaded korvane_f in %s", threadsDir);
  endif
  cpus = nproc ();
  evalc ("a = plain (1, 0, 0, 1, 0); a = threaded (1, 0, 0, 1, 0);");
  rand ("seed", 4);
  printf ("%d CPUs available to this process\n", cpus);
  printf ("%7s %4s %14s %14s %9s %9s\n", "points", "M", "one thread s", "threads s",
          "speed-up", "per CPU");
  for m = [3 40]
    n = 8000;
    x = rand (n, m);
    s = 1 + rand (n, m);
    tic;
    evalc ("p = plain (n, x, s, m, 0);");
    single = toc;
    tic;
    evalc ("q = threaded (n, x, s, m, 0);");
    parallel = toc;
    printf ("%7d %4d %14.3f %14.3f %8.2fx %9.2f\n", n, m, single, parallel,
            single / parallel, single / parallel / cpus);
    if (! isequal (p, q))
      printf ("  (!) the threaded potentials differ\n");
    endif
  endfor
  if (! wholeCall)
    return;
  endif
  n = 200000;
  m = 40;
  x = rand (n, m);
  s = 1 + rand (n, m);
  tic;
  evalc ("q = threaded (n, x, s, m, 0);");
  printf ("a whole call of %d points and %d parameters with threads: %.1f s\n", n, m, toc);
endfunction
