function [meas, species] = iris_data ()
  % Fisher's iris measurements: MEAS, 150-by-4 (sepal length and width,
  % petal length and width, cm), and SPECIES, the 150 species names.  From
  % fisheriris.mat in the datasets folder of Octave's statistics package
  % (found without loading the package), or on MATLAB's path (Statistics
  % Toolbox).
  file = "";
  if (exist ("OCTAVE_VERSION", "builtin"))
    installed = pkg ("list", "statistics");
    if (! isempty (installed))
      file = fullfile (installed{1}.dir, "datasets", "fisheriris.mat");
    endif
  else
    file = which ("fisheriris.mat");
  endif
  if (isempty (file) || ! exist (file, "file"))
    error ("iris_data: fisheriris.mat not found: install Octave's statistics package (Debian: apt-get install octave-statistics)");
  endif
  data = load (file);
  meas = data.meas;
  species = data.species;
endfunction
