function [x, classes, found] = sklearn_data(name)
% One of the data sets Debian's python3-sklearn ships as files ('iris',
% 'wine', 'breast_cancer', 'digits'): the measurements in the rows of x and
% the class of each row.  Looked for in $KORVANE_SKLEARN_DATA, then where
% the package installs them; found is false (x and classes empty) when they
% are in neither.
folders = {getenv('KORVANE_SKLEARN_DATA'), '/usr/lib/python3/dist-packages/sklearn/datasets/data'};
files = struct('iris', 'iris.csv', 'wine', 'wine_data.csv', 'breast_cancer', 'breast_cancer.csv', ...
               'digits', 'digits.csv.gz');
x = [];
classes = [];
found = false;
for f = 1:numel(folders)
    file = fullfile(folders{f}, files.(name));
    if ~isempty(folders{f}) && exist(file, 'file')
        found = true;
        break;
    end
end
if ~found
    return;
end
if strcmp(name, 'digits')
    % No header line; the file is gzipped.
    work = tempname();
    unpacked = gunzip(file, work);
    values = dlmread(unpacked{1}, ',');
    rmdir(work, 's');
else
    % A header line: rows, columns and the class names.
    values = dlmread(file, ',', 1, 0);
end
x = values(:, 1:end - 1);
classes = values(:, end);
end
