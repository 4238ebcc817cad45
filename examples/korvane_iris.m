function varargout = korvane_iris(radius)
%KORVANE_IRIS  Subtractive clustering of Fisher's iris measurements.
%   KORVANE_IRIS clusters the 150 flowers (4 measurements each, three
%   species) with KORVANE_CLUSTER and shows how the centres it finds fall
%   among the species.  KORVANE_IRIS(RADIUS) takes another radius than 0.5
%   of each measurement's range; CENTRES = KORVANE_IRIS(...) returns the
%   centres' measurements.  The data come from Octave's statistics package
%   (Debian: octave-statistics), or from MATLAB's Statistics and Machine
%   Learning Toolbox.

% Written in the syntax common to MATLAB and Octave.
if nargin < 1
    radius = 0.5;
end
[meas, species] = iris_data();
[numPoints, numParams] = size(meas);
[centres, sigmas, labels] = korvane_cluster(meas, radius);

names = unique(species);
fprintf('Fisher''s iris data: %d flowers, %d measurements (cm), %d species.\n', ...
        numPoints, numParams, numel(names));
fprintf('korvane_cluster, radius %.2f of each measurement''s range: %d centres.\n', ...
        radius, size(centres, 1));
fprintf('\n  centre  sepal length  sepal width  petal length  petal width  species\n');
for k = 1:size(centres, 1)
    i = find(all(meas == repmat(centres(k, :), numPoints, 1), 2), 1);
    fprintf('  %6d  %12.1f  %11.1f  %12.1f  %11.1f  %s\n', k, centres(k, :), species{i});
end
fprintf('  width   %12.2f  %11.2f  %12.2f  %11.2f  (sigma of each cluster, cm)\n', sigmas);

% The flowers nearest each centre, counted by species.
fprintf('\n  flowers nearest each centre, by species:\n  %-12s', 'centre');
fprintf('%12s', names{:});
fprintf('\n');
for k = 1:size(centres, 1)
    fprintf('  %-12d', k);
    for s = 1:numel(names)
        fprintf('%12d', sum(labels == k & strcmp(species, names{s})));
    end
    fprintf('\n');
end
if nargout > 0
    varargout{1} = centres;
end
end
