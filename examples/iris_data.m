function [meas, species] = iris_data()
%IRIS_DATA  Fisher's iris measurements.
%   [MEAS, SPECIES] = IRIS_DATA returns MEAS, 150-by-4 (sepal length and
%   width, petal length and width, cm), and SPECIES, the 150 species names:
%   from fisheriris.mat in the datasets folder of Octave's statistics
%   package (found without loading the package), or on MATLAB's path
%   (Statistics and Machine Learning Toolbox).

% Written in the syntax common to MATLAB and Octave.
file = '';
if exist('OCTAVE_VERSION', 'builtin')
    installed = pkg('list', 'statistics');
    if ~isempty(installed)
        file = fullfile(installed{1}.dir, 'datasets', 'fisheriris.mat');
    end
else
    file = which('fisheriris.mat');
end
if isempty(file) || ~exist(file, 'file')
    error('korvane:iris:data', ['iris_data: fisheriris.mat not found: install Octave''s ' ...
          'statistics package (Debian: apt-get install octave-statistics)']);
end
data = load(file);
meas = data.meas;
species = data.species;
end
