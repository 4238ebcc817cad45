# The sources, definitions and exactness flags of the four modules: the one
# list that CMakeLists.txt, build_korvane.m and the Octave package's
# Makefile all build from (each reads the NAME = words lines below).
#
#   korvane_f   GATEWAY_SOURCES KERNEL_SOURCES ROWS_SOURCES            KORVANE_F_DEFINES
#   korvane_fp  GATEWAY_SOURCES KERNEL_SOURCES ROWS_SOURCES
#               PIPELINE_SOURCES, linked with PIPELINE_LIBRARIES       KORVANE_FP_DEFINES
#   with threads (a build option): THREADS_DEFINES as well, and the
#               compiler's thread flag
#   korvane_potentials  POTENTIALS_SOURCES KERNEL_SOURCES ROWS_SOURCES, always
#               with THREADS_DEFINES and the thread flag where the compiler
#               has threads
#   korvane_centres  CENTRES_SOURCES (korvane_cluster's compiled steps)
GATEWAY_SOURCES = gateway/gateway.cpp gateway/host.cpp
POTENTIALS_SOURCES = gateway/potentials.cpp gateway/arrays.cpp gateway/host.cpp
CENTRES_SOURCES = gateway/centres.cpp gateway/arrays.cpp gateway/host.cpp cluster/centres.cpp
KERNEL_SOURCES = potential/kernel.cpp potential/computations.cpp potential/workers.cpp
ROWS_SOURCES = potential/blocking.cpp potential/plain_pairs.cpp potential/packing.cpp potential/tiles_avx2.cpp potential/tiles_avx512.cpp potential/tiles_neon.cpp potential/exact_exp.cpp
PIPELINE_SOURCES = potential/vecops.cpp potential/vecops_scalar.cpp potential/vecops_sse2.cpp potential/vecops_avx2.cpp potential/pipeline.cpp potential/sleef_tiles_avx2.cpp potential/sleef_tiles_avx512.cpp potential/sleef_tiles_neon.cpp
PIPELINE_LIBRARIES = sleef
KORVANE_F_DEFINES = KORVANE_MAX_PARAMS=80
KORVANE_FP_DEFINES = KORVANE_MAX_PARAMS=40 KORVANE_FP_MODULE
THREADS_DEFINES = KORVANE_THREADS=1
# The flags that results and safety depend on, for GCC and Clang; all three
# builds take these and no others of their own.
#   OPTIMISE_FLAGS  the optimisation level
#   EXACT_FLAGS     no contraction of a*b+c into fused multiply-adds, no
#                   reassociation, so that every result follows the
#                   formula's order
#   THREAD_FLAGS    compiling and linking a module that computes on threads
# A compiler's target is its -dumpmachine, cpu-vendor-system (x86_64-linux-gnu,
# i686-w64-mingw32): each of its fields F adds the words of FLAGS_FOR_F.
#   32-bit x86: doubles computed in SSE2 registers, since the x87 unit's
#               80-bit intermediates would change the results
#   MinGW:      GCC does not align 256-bit spills on the Windows stack (GCC
#               bug 54412), so the assembler makes every vector move an
#               unaligned one
# MSVC (MATLAB on Windows): MSVC_FLAGS.
OPTIMISE_FLAGS = -O3
EXACT_FLAGS = -ffp-contract=off -fno-fast-math
THREAD_FLAGS = -pthread
FLAGS_FOR_i386 = -msse2 -mfpmath=sse
FLAGS_FOR_i486 = -msse2 -mfpmath=sse
FLAGS_FOR_i586 = -msse2 -mfpmath=sse
FLAGS_FOR_i686 = -msse2 -mfpmath=sse
FLAGS_FOR_mingw32 = -Wa,-muse-unaligned-vector-move
MSVC_FLAGS = /std:c++17 /fp:precise
