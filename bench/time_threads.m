function time_threads (threadsDir, sizes, otherDir)
  % Times the modules built with threads (in threadsDir) against those on
  % the path, built without, on the same data in the same run, for each
  % number of points in sizes (default 8000, 60000 and 200000) and 3, 40 and
  % 80 parameters, with factors that vary and with the same factors for
  % every point.  With otherDir, a folder of another threaded build, also
  % times that on the same data.  A whole call of 200000 points takes
  % minutes on one thread.
  if (nargin < 2 || isempty (sizes))
    sizes = [8000 60000 200000];
  endif
  if (nargin < 3)
    otherDir = "";
  endif
  plain = @korvane_f;
  threaded = moduleIn (threadsDir);
  other = [];
  if (! isempty (otherDir))
    other = moduleIn (otherDir);
  endif
  cpus = nproc ();
  evalc ("a = plain (1, 0, 0, 1, 0); a = threaded (1, 0, 0, 1, 0);");
  rand ("seed", 4);
  printf ("%d CPUs available to this process\n", cpus);
  printf ("%7s %4s %-8s %14s %12s %9s %8s", "points", "M", "factors", "one thread s",
          "threads s", "speed-up", "per CPU");
  if (! isempty (other))
    printf (" %14s", "other threads s");
  endif
  printf ("\n");
  for n = sizes
    for m = [3 40 80]
      x = rand (n, m);
      varied = 1 + rand (n, m);
      for kind = {"vary", "same"}
        s = varied;
        if (strcmp (kind{1}, "same"))
          s = repmat (varied(1, :), n, 1);
        endif
        tic;
        evalc ("p = plain (n, x, s, m, 0);");
        single = toc;
        tic;
        evalc ("q = threaded (n, x, s, m, 0);");
        parallel = toc;
        printf ("%7d %4d %-8s %14.3f %12.3f %8.2fx %8.2f", n, m, kind{1}, single, parallel,
                single / parallel, single / parallel / cpus);
        if (! isempty (other))
          tic;
          evalc ("r = other (n, x, s, m, 0);");
          printf (" %14.3f", toc);
        endif
        printf ("\n");
        if (! isequal (p, q))
          printf ("  (!) the threaded potentials differ\n");
        endif
      endfor
    endfor
  endfor
endfunction

function f = moduleIn (dir)
  addpath (dir);
  f = str2func ("korvane_f");
  rmpath (dir);
  if (isempty (strfind (functions (f).file, dir)))
    error ("time_threads: no korvane_f in %s", dir);
  endif
endfunction
