function korvane_demo (numPoints, picture)
  % Clusters a generated 2-D data set with the potentials of korvane_f
  % (and korvane_fp, when it is built): the points of highest potential sit
  % at the cluster centres.  Draws the points coloured by potential, the
  % centres found marked, into the PNG file PICTURE (default
  % korvane_demo.png in the temporary folder) where a graphics toolkit can
  % draw without a display (gnuplot, with its cairo terminal).
  if (nargin < 1)
    numPoints = 4000;
  endif
  if (nargin < 2)
    picture = fullfile (tempdir (), "korvane_demo.png");
  endif
  rand ("seed", 1);
  randn ("seed", 1);

  % Four Gaussian clusters and a tenth of the points as uniform noise.
  centres = [0.2 0.25; 0.75 0.3; 0.5 0.75; 0.85 0.85];
  spread = [0.05; 0.04; 0.06; 0.03];
  numNoise = round (numPoints / 10);
  perCluster = floor ((numPoints - numNoise) / rows (centres));
  x = zeros (0, 2);
  for c = 1:rows (centres)
    x = [x; centres(c, :) + spread(c) * randn(perCluster, 2)];
  endfor
  x = [x; rand(numPoints - rows (x), 2)];

  % Scale factor 1/radius for every coordinate of every point: neighbours
  % closer than about the radius add to a point's potential.
  radius = 0.2;
  scales = ones (numPoints, 2) / radius;

  printf ("%d points in 2-D: %d in each of %d clusters, %d of noise.\n",
          numPoints, perCluster, rows (centres), numPoints - rows (centres) * perCluster);
  modules = {"korvane_f", "korvane_fp"};
  for m = 1:numel (modules)
    module = modules{m};
    if (! exist (module))
      continue;
    endif
    f = str2func (module);
    tic;
    printed = evalc ("p = f (numPoints, x, scales, 2, 0);");
    seconds = toc;
    lines = strsplit (strtrim (printed), "\n");
    printf ("\n%s printed \"%s\" and %d progress lines (%s ... %s).\n",
            module, lines{1}, numel (lines) - 1, lines{2}, lines{end});
    printf ("%s took %.3f s: %.2f ns per pair of points.\n",
            module, seconds, 1e9 * seconds / numPoints^2);
    peaks = report_peaks (x, p, radius, centres);
    if (m == 1)
      first = p;
      firstPeaks = peaks;
    elseif (exist ("first", "var"))
      printf ("korvane_fp's potentials are %s korvane_f's (it vectorises above 50000 points).\n",
              merge (isequal (p, first), "exactly", "within rounding of"));
    endif
  endfor
  if (exist ("first", "var"))
    draw_picture (x, first, firstPeaks, centres, picture);
  endif
endfunction

function draw_picture (x, p, peaks, centres, picture)
  % The points coloured by potential, the peaks found and the generated
  % centres marked, as a PNG; or a line saying why there is no picture.
  try
    warning ("off", "Octave:gnuplot-graphics", "local");
    warning ("off", "print:nogs", "local");
    graphics_toolkit ("gnuplot");
    f = figure ("visible", "off");
    scatter (x(:, 1), x(:, 2), 6, p, "filled");
    hold on;
    plot (centres(:, 1), centres(:, 2), "k+", "markersize", 14, "linewidth", 2);
    plot (x(peaks, 1), x(peaks, 2), "ro", "markersize", 14, "linewidth", 2);
    hold off;
    axis ([0 1 0 1], "square");
    set (gca (), "fontsize", 9);
    title ("o: peaks found, +: generated centres");
    colorbar ();
    print (f, picture, "-dpngcairo", "-S720,640");
    close (f);
    printf ("\nThe picture: %s\n", picture);
  catch err
    printf ("\nNo picture: no graphics toolkit can draw here without a display (%s).\n",
            err.message);
    printf ("Install gnuplot (Debian: gnuplot-nox) for one.\n");
  end_try_catch
endfunction

function peaks = report_peaks (x, p, radius, centres)
  % The point of highest potential, then the highest one farther than a
  % radius from every point taken so far, once per generated cluster.
  printf ("potentials range from %.1f to %.1f; the peaks:\n", min (p), max (p));
  printf ("    point        x        y  potential  nearest true centre (distance)\n");
  remaining = p;
  peaks = zeros (rows (centres), 1);
  for c = 1:rows (centres)
    [best, i] = max (remaining);
    peaks(c) = i;
    [dist, nearest] = min (sqrt (sum ((centres - x(i, :)) .^ 2, 2)));
    printf ("   %6d   %6.3f   %6.3f   %8.1f   (%.2f, %.2f) at %.3f\n",
            i, x(i, 1), x(i, 2), best, centres(nearest, 1), centres(nearest, 2), dist);
    near = sqrt (sum ((x - x(i, :)) .^ 2, 2)) < radius;
    remaining(near) = -Inf;
  endfor
endfunction
