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
ROWS_SOURCES = potential/plain_pairs.cpp potential/packing.cpp potential/tiles_avx2.cpp potential/tiles_avx512.cpp potential/tiles_neon.cpp potential/exact_exp.cpp
PIPELINE_SOURCES = potential/vecops.cpp potential/vecops_scalar.cpp potential/vecops_sse2.cpp potential/vecops_avx2.cpp potential/pipeline.cpp potential/sleef_tiles.cpp potential/sleef_tiles_avx512.cpp
PIPELINE_LIBRARIES = sleef
KORVANE_F_DEFINES = KORVANE_MAX_PARAMS=80
KORVANE_FP_DEFINES = KORVANE_MAX_PARAMS=40 KORVANE_FP_MODULE
THREADS_DEFINES = KORVANE_THREADS=1
# GCC and Clang: no contraction of a*b+c into fused multiply-adds, no
# reassociation, so that every result follows the formula's order.
EXACT_FLAGS = -ffp-contract=off -fno-fast-math
