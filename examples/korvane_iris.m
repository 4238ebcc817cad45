function varargout = korvane_iris (radius)
  % Clusters Fisher's iris measurements (150 flowers, 4 measurements each,
  % three species) by subtractive clustering on the potentials of
  % korvane_f, and shows how the centres it picks fall among the species.
  % CENTRES = KORVANE_IRIS (RADIUS) returns the centres' measurements.  The
  % data come from Octave's statistics package (Debian: octave-statistics),
  % or from MATLAB's Statistics Toolbox.
  if (nargin < 1)
    radius = 0.5;
  endif
  [meas, species] = iris_data ();
  [numPoints, numParams] = size (meas);

  % Each measurement scaled to [0, 1]; a neighbour closer than about the
  % radius adds to a point's potential.
  low = min (meas);
  span = max (meas) - low;
  x = (meas - low) ./ span;
  scales = ones (numPoints, numParams) / radius;
  evalc ("p = korvane_f (numPoints, x, scales, numParams, 0);");

  % The subtractive step: take the point of highest potential as a centre,
  % take its influence, over a wider radius, off every potential, and go on
  % while the highest left is more than a small fraction of the first.
  wider = 1.5 * radius;
  stopBelow = 0.15;
  remaining = p;
  [first, c] = max (remaining);
  picked = [];
  while (remaining(c) > stopBelow * first)
    picked(end + 1) = c;
    d = (x - x(c, :)) / wider;
    remaining = remaining - remaining(c) * exp (-4 * sum (d .^ 2, 2))';
    [~, c] = max (remaining);
  endwhile

  names = unique (species);
  printf ("Fisher's iris data: %d flowers, %d measurements (cm), %d species.\n",
          numPoints, numParams, numel (names));
  printf ("korvane_f, radius %.2f of each measurement's range: %d centres.\n",
          radius, numel (picked));
  printf ("\n  centre  flower  sepal length  sepal width  petal length  petal width  species\n");
  for k = 1:numel (picked)
    i = picked(k);
    printf ("  %6d  %6d  %12.1f  %11.1f  %12.1f  %11.1f  %s\n", k, i, meas(i, :), species{i});
  endfor

  % Each flower to its nearest centre, counted by species.
  distances = zeros (numPoints, numel (picked));
  for k = 1:numel (picked)
    distances(:, k) = sum ((x - x(picked(k), :)) .^ 2, 2);
  endfor
  [~, nearest] = min (distances, [], 2);
  printf ("\n  flowers nearest each centre, by species:\n  %-12s", "centre");
  printf ("%12s", names{:});
  printf ("\n");
  for k = 1:numel (picked)
    printf ("  %-12d", k);
    for s = 1:numel (names)
      printf ("%12d", sum (nearest == k & strcmp (species, names{s})));
    endfor
    printf ("\n");
  endfor
  if (nargout > 0)
    varargout{1} = meas(picked, :);
  endif
endfunction
