# The Windows cross-check: the modules built with mingw-w64 against import
# libraries made from our own gateway/windows/*.def (the functions the
# modules call, and nothing of the hosts'), with the MEX declarations of
# KORVANE_MEX_INCLUDE (Octave's mex.h, whose mwSize is 64 bits wide: the
# DLLs follow that host ABI, not 32-bit MATLAB's).  The DLLs have the form
# of MATLAB modules: mexFunction alone exported, Ctrl-C through libut, the
# string table.  korvane_potentials (threaded where the compiler has
# threads) and korvane_centres beside them; with threads, korvane_f and
# korvane_fp again in windows-threads/.  With the tests on, also the
# programs that run them under Wine (tests/windows).
# tests/check_windows_build.sh builds and inspects them.
korvane_import_library(libmx)
korvane_import_library(libmex)
korvane_import_library(libut)
korvane_add_modules(windows)
korvane_add_windows_mex(korvane_potentials KERNEL ${KORVANE_POTENTIALS_KERNEL})
korvane_add_windows_mex(korvane_centres)
if(KORVANE_HAVE_STD_THREAD AND NOT KORVANE_THREADS)
  foreach(module IN LISTS KORVANE_MODULES)
    string(TOUPPER ${module} upper)
    korvane_add_windows_mex(${module} KERNEL ${module}_kernel_threads
                            DEFINES ${KORVANE_${upper}_DEFINES} FORM threads)
  endforeach()
endif()
if(KORVANE_TESTS)
  # The unit test programs of KORVANE_UNIT_TESTS: those tests/CMakeLists.txt
  # names for Windows.
  add_subdirectory(tests/windows)
endif()
