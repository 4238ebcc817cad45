# The Windows cross-check: both modules built with mingw-w64 against import
# libraries made from our own gateway/windows/*.def (the functions the
# modules call, and nothing of the hosts'), with the MEX declarations of
# KORVANE_MEX_INCLUDE (Octave's mex.h).  The DLLs have the form of MATLAB
# modules: mexFunction alone exported, Ctrl-C through libut, the string
# table.  tests/check_windows_build.sh builds and inspects them.
korvane_import_library(libmx)
korvane_import_library(libmex)
korvane_import_library(libut)
korvane_add_modules(windows)
