# Which unit test program holds which cases: the programs of tests/unit
# and their sources, beside them.  Where each program runs besides natively
# is tests/CMakeLists.txt's; which of its cases run there, the cases' own
# (places.h).
#
# The C++ unit tests, built for the platform of the build:
# the kernel tests of each module, and again with threads where the kernels
# can have them (three workers a call, whatever the CPUs), korvane_fp's
# (without threads) also holding the vector layer and the pipeline; and the
# exact exponential against std::exp.  KORVANE_UNIT_TESTS, where set, names
# those to build (the builds of the sanitizers and of other platforms take
# fewer).  The names of the executables go to out.
set(KORVANE_UNIT_TESTS "" CACHE STRING "The unit test executables to build (empty: all)")
function(korvane_add_unit_tests out)
  set(unit ${PROJECT_SOURCE_DIR}/tests/unit)
  # Stands in for the host's mexPrintf and interrupt check, so that the
  # kernel runs without a host.
  add_library(korvane_host_stand_in STATIC ${unit}/host_stand_in.cpp)
  target_include_directories(korvane_host_stand_in PUBLIC ${unit})
  target_link_libraries(korvane_host_stand_in PUBLIC korvane_rows Threads::Threads)
  set(executables)
  foreach(module IN LISTS KORVANE_MODULES)
    string(REPLACE "korvane_" "" short ${module})
    set(forms "")
    if(TARGET ${module}_kernel_threads)
      set(forms "_threads")
    endif()
    foreach(form "" ${forms})
      set(name kernel_${short}${form}_tests)
      if(KORVANE_UNIT_TESTS AND NOT name IN_LIST KORVANE_UNIT_TESTS)
        continue()
      endif()
      set(sources ${unit}/kernel_tests.cpp ${unit}/call_tests.cpp)
      list(GET KORVANE_MODULES -1 last)
      if(module STREQUAL last AND form STREQUAL "")
        # The tiles in the AVX-512 shape over portable lanes, on every CPU,
        # once.
        list(APPEND sources ${unit}/portable_tiles_tests.cpp)
      endif()
      if(form AND module STREQUAL last)
        # The worker pool itself, once.
        list(APPEND sources ${unit}/pool_tests.cpp)
      endif()
      if(module STREQUAL "korvane_fp")
        list(APPEND sources ${unit}/sleef_lanes.cpp)
        if(form STREQUAL "")
          list(APPEND sources ${unit}/vecops_tests.cpp ${unit}/pipeline_tests.cpp)
        endif()
      endif()
      add_executable(${name} ${sources})
      target_link_libraries(${name} PRIVATE ${module}_kernel${form} korvane_host_stand_in
                            GTest::gtest_main)
      if(module STREQUAL "korvane_fp")
        target_compile_definitions(${name} PRIVATE KORVANE_FP_MODULE)
      endif()
      if(form)
        target_compile_definitions(${name} PRIVATE KORVANE_TEST_WORKERS=3)
      endif()
      list(APPEND executables ${name})
    endforeach()
  endforeach()
  # korvane_cluster's compiled steps.
  if(NOT KORVANE_UNIT_TESTS OR centres_tests IN_LIST KORVANE_UNIT_TESTS)
    add_executable(centres_tests ${unit}/centres_tests.cpp ${PROJECT_SOURCE_DIR}/cluster/centres.cpp)
    target_include_directories(centres_tests PRIVATE ${PROJECT_SOURCE_DIR}/cluster ${unit})
    target_link_libraries(centres_tests PRIVATE GTest::gtest_main)
    list(APPEND executables centres_tests)
  endif()
  if(NOT KORVANE_UNIT_TESTS OR exact_exp_tests IN_LIST KORVANE_UNIT_TESTS)
    add_executable(exact_exp_tests ${unit}/exact_exp_tests.cpp)
    target_link_libraries(exact_exp_tests PRIVATE korvane_rows GTest::gtest_main Threads::Threads)
    list(APPEND executables exact_exp_tests)
  endif()
  if(MINGW)
    foreach(executable IN LISTS executables)
      target_link_options(${executable} PRIVATE -static)
    endforeach()
  endif()
  set(${out} ${executables} PARENT_SCOPE)
endfunction()
