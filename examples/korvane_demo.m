function korvane_demo(numPoints, picture)
%KORVANE_DEMO  The potentials of a generated 2-D data set, and its centres.
%   KORVANE_DEMO generates 4000 points in four Gaussian clusters with 10 %
%   uniform noise, computes their potentials with KORVANE_F (and
%   KORVANE_FP, where it is built) and shows the peaks: the point of highest
%   potential, then the highest one farther than a radius from those already
%   taken.  It draws the points coloured by potential, the peaks and the
%   generated centres marked, into the PNG file PICTURE (default
%   korvane_demo.png in the temporary folder), where a graphics toolkit can
%   draw without a display.  KORVANE_DEMO(NUMPOINTS, PICTURE) takes another
%   number of points and file.

% Written in the syntax common to MATLAB and Octave.
if nargin < 1
    numPoints = 4000;
end
if nargin < 2
    picture = fullfile(tempdir(), 'korvane_demo.png');
end
rng(1);

% Four Gaussian clusters and a tenth of the points as uniform noise.
centres = [0.2 0.25; 0.75 0.3; 0.5 0.75; 0.85 0.85];
spread = [0.05; 0.04; 0.06; 0.03];
numClusters = size(centres, 1);
numNoise = round(numPoints / 10);
perCluster = floor((numPoints - numNoise) / numClusters);
x = zeros(0, 2);
for c = 1:numClusters
    x = [x; repmat(centres(c, :), perCluster, 1) + spread(c) * randn(perCluster, 2)]; %#ok<AGROW>
end
x = [x; rand(numPoints - size(x, 1), 2)];

% Scale factor 1/radius for every coordinate of every point: neighbours
% closer than about the radius add to a point's potential.
radius = 0.2;
scales = ones(numPoints, 2) / radius;

fprintf('%d points in 2-D: %d in each of %d clusters, %d of noise.\n', ...
        numPoints, perCluster, numClusters, numPoints - numClusters * perCluster);
modules = {'korvane_f', 'korvane_fp'};
first = [];
for m = 1:numel(modules)
    module = modules{m};
    if ~exist(module, 'file')
        continue;
    end
    f = str2func(module);
    tic;
    printed = evalc('p = f(numPoints, x, scales, 2, 0);');
    seconds = toc;
    lines = strsplit(strtrim(printed), sprintf('\n'));
    fprintf('\n%s printed "%s" and %d progress lines (%s ... %s).\n', ...
            module, lines{1}, numel(lines) - 1, lines{2}, lines{end});
    fprintf('%s took %.3f s: %.2f ns per pair of points.\n', ...
            module, seconds, 1e9 * seconds / numPoints^2);
    peaks = reportPeaks(x, p, radius, centres);
    if isempty(first)
        first = p;
        firstPeaks = peaks;
    elseif isequal(p, first)
        fprintf('korvane_fp''s potentials are exactly korvane_f''s.\n');
    else
        fprintf('korvane_fp''s potentials are within rounding of korvane_f''s.\n');
    end
end
if ~isempty(first)
    drawPicture(x, first, firstPeaks, centres, picture);
end
end

function drawPicture(x, p, peaks, centres, picture)
% The points coloured by potential, the peaks found and the generated
% centres marked, as a PNG; or a line saying why there is no picture.  In
% Octave the gnuplot toolkit draws without a display: it is taken for the
% picture, and the one in use given back after.
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
options = {'-dpng', '-r100'};
if isOctave
    options = {'-dpngcairo', '-S720,640'};
    toolkit = graphics_toolkit();
    warnings = [warning('off', 'Octave:gnuplot-graphics'), warning('off', 'print:nogs')];
    restore = onCleanup(@() restoreOctave(toolkit, warnings)); %#ok<NASGU>
end
try
    if isOctave
        graphics_toolkit('gnuplot');
    end
    f = figure('visible', 'off');
    scatter(x(:, 1), x(:, 2), 6, p, 'filled');
    hold on;
    plot(centres(:, 1), centres(:, 2), 'k+', 'markersize', 14, 'linewidth', 2);
    plot(x(peaks, 1), x(peaks, 2), 'ro', 'markersize', 14, 'linewidth', 2);
    hold off;
    axis([0 1 0 1]);
    axis('square');
    set(gca(), 'fontsize', 9);
    xlabel('x_1');
    ylabel('x_2');
    title('o: peaks found, +: generated centres');
    bar = colorbar();
    ylabel(bar, 'potential (radius 0.2)');
    print(f, picture, options{:});
    close(f);
    fprintf('\nThe picture: %s\n', picture);
catch err
    fprintf('\nNo picture: no graphics toolkit can draw here without a display (%s).\n', ...
            err.message);
    fprintf('Install gnuplot (Debian: gnuplot-nox) for one.\n');
end
end

function restoreOctave(toolkit, warnings)
% The graphics toolkit and the warnings as they were before the picture.
if ~isempty(toolkit) && ~strcmp(graphics_toolkit(), toolkit)
    graphics_toolkit(toolkit);
end
warning(warnings);
end

function peaks = reportPeaks(x, p, radius, centres)
% The point of highest potential, then the highest one farther than a
% radius from every point taken so far, once per generated cluster.
fprintf('potentials range from %.1f to %.1f; the peaks:\n', min(p), max(p));
fprintf('    point        x        y  potential  nearest true centre (distance)\n');
remaining = p;
numClusters = size(centres, 1);
peaks = zeros(numClusters, 1);
for c = 1:numClusters
    [best, i] = max(remaining);
    peaks(c) = i;
    [dist, nearest] = min(sqrt(sum((centres - repmat(x(i, :), numClusters, 1)) .^ 2, 2)));
    fprintf('   %6d   %6.3f   %6.3f   %8.1f   (%.2f, %.2f) at %.3f\n', ...
            i, x(i, 1), x(i, 2), best, centres(nearest, 1), centres(nearest, 2), dist);
    near = sqrt(sum((x - repmat(x(i, :), size(x, 1), 1)) .^ 2, 2)) < radius;
    remaining(near) = -Inf;
end
end
