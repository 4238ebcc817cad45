function failures = run_example_tests()
% The two examples as a user runs them: what they print, the demo's
% picture where gnuplot can draw it, and the graphics toolkit and warnings
% given back as they were.  Prints "N passed, N failed" and returns the
% number of failures.
here = fileparts(mfilename('fullpath'));
addpath(fullfile(here, '..', '..', 'examples'));
results = [0 0];

shown = evalc('centres = korvane_iris();');
results = tally(results, size(centres, 1) == 3 && ~isempty(strfind(shown, '3 centres')) && ...
                ~isempty(regexp(shown, '\n  2 +50 +0 +0', 'once')), ...
                'korvane_iris: not three centres with the 50 setosa flowers on one');

picture = [tempname() '.png'];
toolkit = graphics_toolkit();
warnings = warning();
shown = evalc('korvane_demo(1200, picture);');
results = tally(results, ~isempty(strfind(shown, 'potentials range from')) && ...
                ~isempty(strfind(shown, '1200 progress lines')), 'korvane_demo: no peaks or progress lines');
if exist('korvane_fp', 'file') == 3
    results = tally(results, ~isempty(strfind(shown, 'korvane_fp''s potentials are exactly korvane_f''s')), ...
                    'korvane_demo: korvane_fp differs from korvane_f');
end
drawn = exist(picture, 'file') == 2;
if ~isempty(file_in_path(getenv('PATH'), 'gnuplot'))
    results = tally(results, drawn && ~isempty(strfind(shown, ['The picture: ' picture])), ...
                    'korvane_demo: gnuplot is here, but no picture');
else
    results = tally(results, ~drawn && ~isempty(strfind(shown, 'No picture')), ...
                    'korvane_demo: no gnuplot, and no word of it');
end
if drawn
    delete(picture);
end
results = tally(results, strcmp(graphics_toolkit(), toolkit) && isequal(warning(), warnings), ...
                'korvane_demo: the graphics toolkit or the warnings not given back');

fprintf('examples: %d passed, %d failed\n', results(1), results(2));
failures = results(2);
end
