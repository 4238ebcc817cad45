function build_korvane(outdir)
%BUILD_KORVANE  Builds the korvane modules with the host's own mex command.
%
%   BUILD_KORVANE builds korvane_f and korvane_fp into the folder mex/ beside this file and
%   copies their help texts there; BUILD_KORVANE(OUTDIR) builds into OUTDIR.
%   Runs in MATLAB (with a C++17 compiler set up through "mex -setup C++")
%   and in GNU Octave (with its development files).  Then: addpath(OUTDIR)
%
%   The flags keep every result exact: no fused multiply-adds, no fast math.

% Written in the syntax common to MATLAB and Octave.
root = fileparts(mfilename('fullpath'));
if nargin < 1
    outdir = fullfile(root, 'mex');
end
if ~exist(outdir, 'dir')
    mkdir(outdir);
end

kernel = {fullfile(root, 'potential', 'kernel.cpp'), ...
          fullfile(root, 'potential', 'plain_rows.cpp'), ...
          fullfile(root, 'potential', 'tiled_rows.cpp')};
gateway = fullfile(root, 'gateway', 'gateway.cpp');

vector = {fullfile(root, 'potential', 'vecops.cpp'), ...
          fullfile(root, 'potential', 'pipeline.cpp')};

buildModule(root, outdir, 'korvane_f', [{gateway}, kernel], {'-DKORVANE_MAX_PARAMS=80'}, {});
% korvane_fp needs SLEEF (Debian: libsleef-dev) at build and at load time.
buildModule(root, outdir, 'korvane_fp', [{gateway}, kernel, vector], ...
            {'-DKORVANE_MAX_PARAMS=40', '-DKORVANE_PIPELINE'}, {'-lsleef'});
end

function buildModule(root, outdir, name, sources, defines, libs)
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
output = fullfile(outdir, name);
gnuFlags = '-O2 -std=c++17 -ffp-contract=off -fno-fast-math -fvisibility=hidden';
if isOctave
    % mkoctfile takes compiler flags from the environment.
    saved = getenv('CXXFLAGS');
    setenv('CXXFLAGS', [saved ' ' gnuFlags]);
    restore = onCleanup(@() setenv('CXXFLAGS', saved));
    exports = exportFlags(root);
    mex('-o', [output '.' mexext()], defines{:}, sources{:}, exports{:}, libs{:});
elseif ispc() && isempty(strfind(lower(mex.getCompilerConfigurations('C++').ShortName), 'mingw'))
    % MSVC; mexFunction carries its own export declaration.
    mex('-output', output, 'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise', ...
        defines{:}, sources{:}, libs{:});
else
    % GCC or Clang; MATLAB's own export map keeps mexFunction the only
    % export besides the API version tag MATLAB itself adds.
    mex('-output', output, ['CXXFLAGS=$CXXFLAGS ' gnuFlags], defines{:}, sources{:}, libs{:});
end
copyfile(fullfile(root, 'help', [name '.m']), outdir);
fprintf('built %s.%s\n', output, mexext());
end

function flags = exportFlags(root)
if ismac()
    flags = {['-Wl,-exported_symbols_list,' fullfile(root, 'gateway', 'exports.txt')]};
elseif isunix()
    flags = {['-Wl,--version-script=' fullfile(root, 'gateway', 'exports.map')]};
else
    flags = {};
end
end
