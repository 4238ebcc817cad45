function pre_install(desc)
% Run by pkg install before it builds: says what comes and how long it
% takes, which the compiler's own output (pkg install -verbose) does not.
printf(['%s %s: compiling its four MEX modules from C++ (korvane_f, korvane_fp, ' ...
        'korvane_potentials, korvane_centres): about a minute, silent unless ' ...
        'pkg install -verbose.\n'], desc.name, desc.version);
fflush(stdout);
end
