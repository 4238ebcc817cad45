function build_korvane(outdir, option)
%BUILD_KORVANE  Builds the korvane modules with the host's own mex command.
%
%   BUILD_KORVANE builds korvane_potentials, korvane_centres (korvane_cluster's compiled steps),
%   korvane_f and korvane_fp into the folder mex/ beside this file and copies their help texts
%   and korvane_cluster there; BUILD_KORVANE(OUTDIR) builds
%   into OUTDIR.  korvane_potentials computes a call's rows on one worker thread per CPU;
%   BUILD_KORVANE(OUTDIR, 'threads') builds korvane_f and korvane_fp so too (by default they
%   compute on the calling thread).
%   Runs in MATLAB (with a C++17 compiler set up through "mex -setup C++")
%   and in GNU Octave (with its development files).  Then: addpath(OUTDIR)
%
%   korvane_fp needs the SLEEF library (Debian: libsleef-dev); where it cannot be built,
%   BUILD_KORVANE says why and builds korvane_f alone.
%
%   The sources and flags are those of sources.mk: the flags keep every result exact (no fused
%   multiply-adds, no fast math, SSE2 arithmetic on 32-bit x86) and modules built with MinGW
%   safe (unaligned vector moves).

% Written in the syntax common to MATLAB and Octave.
root = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outdir)
    outdir = fullfile(root, 'mex');
end
threads = nargin >= 2 && strcmp(option, 'threads');
if nargin >= 2 && ~threads
    error('build_korvane: the only option is ''threads''');
end
if ~exist(outdir, 'dir')
    mkdir(outdir);
end

lists = readSources(fullfile(root, 'sources.mk'));
files = @(names) fullfile(root, strsplit(strjoin(cellfun(@(n) lists.(n), names, ...
                                                          'UniformOutput', false), ' '), ' '));
defines = @(name) strcat('-D', strsplit(lists.(name), ' '));
extra = {};
if threads
    extra = defines('THREADS_DEFINES');
end

% The rows (the tiles and the exact exponential) depend on no module's
% definitions: compiled once, linked into each module that computes.
work = tempname();
mkdir(work);
removeWork = onCleanup(@() rmdir(work, 's'));
flags = compilerFlags(lists);
rows = compileOnce(files({'ROWS_SOURCES'}), work, flags);
common = [files({'GATEWAY_SOURCES', 'KERNEL_SOURCES'}), rows];

buildModule(root, outdir, 'korvane_potentials', [files({'POTENTIALS_SOURCES', 'KERNEL_SOURCES'}), rows], ...
            defines('THREADS_DEFINES'), {}, flags, true);
buildModule(root, outdir, 'korvane_centres', files({'CENTRES_SOURCES'}), {}, {}, flags, false);
buildModule(root, outdir, 'korvane_f', common, [defines('KORVANE_F_DEFINES'), extra], ...
            {}, flags, threads);
try
    buildModule(root, outdir, 'korvane_fp', [common, files({'PIPELINE_SOURCES'})], ...
                [defines('KORVANE_FP_DEFINES'), extra], ...
                strcat('-l', strsplit(lists.PIPELINE_LIBRARIES, ' ')), flags, threads);
catch err
    fprintf(['korvane_fp was not built: it needs the SLEEF library (Debian: libsleef-dev; ' ...
             'macOS: brew install sleef).\nThe build said: %s\n'], err.message);
end
copyfile(fullfile(root, 'toolbox', 'korvane_cluster.m'), outdir);
copyfile(fullfile(root, 'toolbox', 'korvane_assign.m'), outdir);
if ~exist(fullfile(outdir, 'private'), 'dir')
    mkdir(fullfile(outdir, 'private'));
end
copyfile(fullfile(root, 'toolbox', 'private', 'scaledByBounds.m'), fullfile(outdir, 'private'));
end

function lists = readSources(file)
% The NAME = words lines of sources.mk, as fields of a struct.
text = fileread(file);
pairs = regexp(text, '^([A-Za-z0-9_]+) = ([^\r\n]*)', 'tokens', 'lineanchors');
lists = struct();
for p = 1:numel(pairs)
    lists.(pairs{p}{1}) = strtrim(pairs{p}{2});
end
end

function flags = compilerFlags(lists)
% The flags of sources.mk for this host's compiler: flags.gnu for GCC and
% Clang (the optimisation level, the exact flags, those of the compiler's
% target), flags.msvc for MSVC, flags.thread where a module has threads.
flags.msvc = lists.MSVC_FLAGS;
flags.thread = lists.THREAD_FLAGS;
flags.isMsvc = false;
if exist('OCTAVE_VERSION', 'builtin') ~= 0
    compiler = strtrim(mkoctfile('-p', 'CXX'));
else
    config = mex.getCompilerConfigurations('C++', 'Selected');
    flags.isMsvc = ispc() && isempty(strfind(lower(config.ShortName), 'mingw'));
    compiler = ['"' config.Details.CompilerExecutable '"'];
end
gnu = [lists.OPTIMISE_FLAGS ' -std=c++17 -fvisibility=hidden ' lists.EXACT_FLAGS];
if ~flags.isMsvc
    [status, machine] = system([compiler ' -dumpmachine']);
    if status ~= 0
        error('build_korvane: %s -dumpmachine failed: %s', compiler, machine);
    end
    fields = strsplit(strtrim(machine), '-');
    for f = 1:numel(fields)
        name = ['FLAGS_FOR_' fields{f}];
        if isfield(lists, name)
            gnu = [gnu ' ' lists.(name)];
        end
    end
end
flags.gnu = gnu;
end

function objects = compileOnce(sources, work, flags)
% Each source compiled into an object file in work, with the modules' flags.
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
objects = cell(1, numel(sources));
if isOctave
    saved = getenv('CXXFLAGS');
    setenv('CXXFLAGS', [saved ' ' flags.gnu]);
    restore = onCleanup(@() setenv('CXXFLAGS', saved));
end
for k = 1:numel(sources)
    [~, base] = fileparts(sources{k});
    folder = fullfile(work, sprintf('%d', k)); % the same name may come twice
    mkdir(folder);
    if isOctave
        mex('-c', sources{k}, '-o', fullfile(folder, [base '.o']));
    elseif flags.isMsvc
        mex('-c', '-outdir', folder, ['COMPFLAGS=$COMPFLAGS ' flags.msvc], sources{k});
    else
        mex('-c', '-outdir', folder, ['CXXFLAGS=$CXXFLAGS ' flags.gnu], sources{k});
    end
    made = dir(fullfile(folder, [base '.*']));
    objects{k} = fullfile(folder, made(1).name);
end
end

function buildModule(root, outdir, name, sources, defines, libs, flags, threads)
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
output = fullfile(outdir, name);
gnuFlags = flags.gnu;
threadFlag = '';
if threads
    gnuFlags = [gnuFlags ' ' flags.thread];
    threadFlag = flags.thread;
end
if isOctave
    % mkoctfile takes compiler and linker flags from the environment.
    saved = getenv('CXXFLAGS');
    savedLink = getenv('LDFLAGS');
    setenv('CXXFLAGS', [saved ' ' gnuFlags]);
    setenv('LDFLAGS', [savedLink ' ' threadFlag]);
    restore = onCleanup(@() restoreFlags(saved, savedLink));
    exports = exportFlags(root);
    mex('-o', [output '.' mexext()], defines{:}, sources{:}, exports{:}, libs{:});
elseif flags.isMsvc
    % MSVC; mexFunction carries its own export declaration.
    mex('-output', output, ['COMPFLAGS=$COMPFLAGS ' flags.msvc], ...
        '-DKORVANE_HOST_MATLAB', defines{:}, sources{:}, libs{:}, '-lut');
else
    % GCC or Clang; MATLAB's own export map keeps mexFunction the only
    % export besides the API version tag MATLAB itself adds.
    mex('-output', output, ['CXXFLAGS=$CXXFLAGS ' gnuFlags], ['LDFLAGS=$LDFLAGS ' threadFlag], ...
        '-DKORVANE_HOST_MATLAB', defines{:}, sources{:}, libs{:}, '-lut');
end
copyfile(fullfile(root, 'help', [name '.m']), outdir);
fprintf('built %s.%s\n', output, mexext());
end

function restoreFlags(compile, link)
setenv('CXXFLAGS', compile);
setenv('LDFLAGS', link);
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
