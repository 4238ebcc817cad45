# Finding the hosts and building a MEX module for each of them.

# Reads the NAME = words lines of sources.mk into CMake lists KORVANE_NAME.
function(korvane_read_sources file)
  file(STRINGS ${file} lines REGEX "^[A-Za-z0-9_]+ = ")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([A-Za-z0-9_]+) = (.*)$" _ "${line}")
    separate_arguments(words UNIX_COMMAND "${CMAKE_MATCH_2}")
    set(KORVANE_${CMAKE_MATCH_1} ${words} PARENT_SCOPE)
  endforeach()
endfunction()

set(KORVANE_EXPORTS_MAP ${CMAKE_CURRENT_SOURCE_DIR}/gateway/exports.map)
set(KORVANE_OCTAVE_DIR ${CMAKE_BINARY_DIR}/octave)
set(KORVANE_MATLAB_DIR ${CMAKE_BINARY_DIR}/matlab)

function(korvane_mkoctfile_var out name)
  execute_process(COMMAND ${KORVANE_MKOCTFILE} -p ${name}
                  OUTPUT_VARIABLE value ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

macro(korvane_find_hosts)
  # Octave, through its mkoctfile.
  find_program(KORVANE_MKOCTFILE NAMES mkoctfile)
  find_program(KORVANE_OCTAVE_CLI NAMES octave-cli octave)
  set(KORVANE_OCTAVE_FOUND OFF)
  if(KORVANE_MKOCTFILE)
    korvane_mkoctfile_var(KORVANE_OCTAVE_INCLUDE OCTINCLUDEDIR)
    korvane_mkoctfile_var(KORVANE_OCTAVE_LIBDIR OCTLIBDIR)
    find_library(KORVANE_OCTINTERP NAMES octinterp HINTS ${KORVANE_OCTAVE_LIBDIR} NO_DEFAULT_PATH)
    find_library(KORVANE_OCTAVE_LIB NAMES octave HINTS ${KORVANE_OCTAVE_LIBDIR} NO_DEFAULT_PATH)
    if(EXISTS "${KORVANE_OCTAVE_INCLUDE}/mex.h" AND KORVANE_OCTINTERP AND KORVANE_OCTAVE_LIB)
      set(KORVANE_OCTAVE_FOUND ON)
      message(STATUS "Octave MEX headers: ${KORVANE_OCTAVE_INCLUDE}")
    endif()
  endif()
  if(NOT KORVANE_OCTAVE_FOUND)
    message(STATUS "Octave development files not found: the Octave modules are not built "
                   "(Debian: apt-get install octave liboctave-dev)")
  endif()

  # MATLAB, where CMake's FindMatlab sees one.
  find_package(Matlab QUIET COMPONENTS MX_LIBRARY)
  set(KORVANE_MATLAB_FOUND ${Matlab_FOUND})
  if(KORVANE_MATLAB_FOUND)
    message(STATUS "MATLAB found: ${Matlab_ROOT_DIR}")
  endif()
endmacro()

# On Windows: the string table that identifies a MEX module; with MinGW,
# libgcc, libstdc++ and winpthreads go inside (-static), so the module needs
# no MinGW runtime DLLs.
function(korvane_windows_module target)
  if(WIN32)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/gateway/windows/korvane.rc)
    if(MINGW)
      target_link_options(${target} PRIVATE -static "LINKER:--exclude-all-symbols")
    endif()
  endif()
endfunction()

# Only mexFunction is exported: a version script for ELF, a symbol list on
# macOS; on Windows mexFunction's dllexport is the only export.
function(korvane_module_options target)
  korvane_windows_module(${target})
  if(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
    target_link_options(${target} PRIVATE
      "LINKER:-exported_symbols_list,${CMAKE_CURRENT_SOURCE_DIR}/gateway/exports.txt")
  elseif(NOT WIN32)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${KORVANE_EXPORTS_MAP}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KORVANE_EXPORTS_MAP})
  endif()
endfunction()

# The entry point's sources of a module: korvane_potentials and
# korvane_centres have their own, korvane_f and korvane_fp share theirs.
function(korvane_entry_sources out name)
  if(name STREQUAL "korvane_potentials")
    set(${out} ${KORVANE_POTENTIALS_SOURCES} PARENT_SCOPE)
  elseif(name STREQUAL "korvane_centres")
    set(${out} ${KORVANE_CENTRES_SOURCES} PARENT_SCOPE)
  else()
    set(${out} ${KORVANE_GATEWAY_SOURCES} PARENT_SCOPE)
  endif()
endfunction()

# A module built against a host's MEX header and libraries:
# korvane_add_host_mex(target name KERNEL lib DEFINES defs... INCLUDE dir
#                      LIBS libs... SUFFIX ext DIR output-folder)
function(korvane_add_host_mex target name)
  cmake_parse_arguments(ARG "" "KERNEL;INCLUDE;SUFFIX;DIR" "LIBS;DEFINES" ${ARGN})
  korvane_entry_sources(sources ${name})
  add_library(${target} MODULE ${sources})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINES})
  target_include_directories(${target} PRIVATE ${ARG_INCLUDE})
  target_link_libraries(${target} PRIVATE ${ARG_KERNEL} ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ${ARG_SUFFIX} OUTPUT_NAME ${name} LIBRARY_OUTPUT_DIRECTORY ${ARG_DIR})
  korvane_module_options(${target})
endfunction()

# korvane_add_octave_mex(name KERNEL lib DEFINES defs... [FORM suffix])
# builds target name_octave into build/octave, or, with FORM, target
# name_octave_suffix into build/octave-suffix.
function(korvane_add_octave_mex name)
  cmake_parse_arguments(ARG "" "KERNEL;FORM" "DEFINES" ${ARGN})
  set(target ${name}_octave)
  set(dir ${KORVANE_OCTAVE_DIR})
  if(ARG_FORM)
    set(target ${name}_octave_${ARG_FORM})
    set(dir ${KORVANE_OCTAVE_DIR}-${ARG_FORM})
  endif()
  korvane_add_host_mex(${target} ${name} KERNEL ${ARG_KERNEL} DEFINES ${ARG_DEFINES}
                       INCLUDE ${KORVANE_OCTAVE_INCLUDE}
                       LIBS ${KORVANE_OCTINTERP} ${KORVANE_OCTAVE_LIB}
                       SUFFIX .mex DIR ${dir})
  # The help text lives beside the module, as MATLAB and Octave expect.
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/help/${name}.m ${dir}/${name}.m COPYONLY)
endfunction()

# korvane_add_matlab_mex(name KERNEL lib DEFINES defs...)
function(korvane_add_matlab_mex name)
  cmake_parse_arguments(ARG "" "KERNEL" "DEFINES" ${ARGN})
  set(target ${name}_matlab)
  # libut holds MATLAB's test for a pending Ctrl-C; it lies beside libmex.
  get_filename_component(mexdir "${Matlab_MEX_LIBRARY}" DIRECTORY)
  find_library(KORVANE_MATLAB_UT NAMES ut libut HINTS ${mexdir} NO_DEFAULT_PATH)
  if(NOT KORVANE_MATLAB_UT)
    message(FATAL_ERROR "MATLAB's libut not found beside ${Matlab_MEX_LIBRARY}")
  endif()
  korvane_entry_sources(sources ${name})
  matlab_add_mex(NAME ${target} MODULE SRC ${sources}
                 OUTPUT_NAME ${name} LINK_TO ${ARG_KERNEL} ${KORVANE_MATLAB_UT})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINES} KORVANE_HOST_MATLAB)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${KORVANE_MATLAB_DIR}
    RUNTIME_OUTPUT_DIRECTORY ${KORVANE_MATLAB_DIR})
  # matlab_add_mex links with MATLAB's own export map, which exports
  # mexFunction (and, from R2016b on, the API version tag MATLAB requires).
  korvane_windows_module(${target})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/help/${name}.m ${KORVANE_MATLAB_DIR}/${name}.m COPYONLY)
endfunction()

# Windows cross-check builds: the host's functions come from import
# libraries made from our own .def files, the declarations from a MEX header
# of Octave's (KORVANE_MEX_INCLUDE).
function(korvane_import_library name)
  set(def ${CMAKE_CURRENT_SOURCE_DIR}/gateway/windows/${name}.def)
  set(lib ${CMAKE_BINARY_DIR}/importlibs/${name}.dll.a)
  add_custom_command(OUTPUT ${lib}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/importlibs
                     COMMAND ${KORVANE_DLLTOOL} -d ${def} -l ${lib}
                     DEPENDS ${def} VERBATIM)
  add_custom_target(${name}_import DEPENDS ${lib})
  set(${name}_IMPORT_LIB ${lib} PARENT_SCOPE)
endfunction()

# korvane_add_windows_mex(name KERNEL lib DEFINES defs... [FORM suffix])
# (for cmake/WindowsCheck.cmake): into windows/, or with FORM into
# windows-suffix/.
function(korvane_add_windows_mex name)
  cmake_parse_arguments(ARG "" "KERNEL;FORM" "DEFINES" ${ARGN})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(suffix .mexw64)
  else()
    set(suffix .mexw32)
  endif()
  set(target ${name}_windows)
  set(dir ${CMAKE_BINARY_DIR}/windows)
  if(ARG_FORM)
    set(target ${name}_windows_${ARG_FORM})
    set(dir ${CMAKE_BINARY_DIR}/windows-${ARG_FORM})
  endif()
  korvane_add_host_mex(${target} ${name} KERNEL ${ARG_KERNEL} DEFINES ${ARG_DEFINES}
                       INCLUDE ${KORVANE_MEX_INCLUDE}
                       LIBS ${libmx_IMPORT_LIB} ${libmex_IMPORT_LIB} ${libut_IMPORT_LIB}
                       SUFFIX ${suffix} DIR ${dir})
  # A DLL's RUNTIME_OUTPUT_DIRECTORY is where it lands on Windows.
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
  # The form of a MATLAB module: Ctrl-C through libut.
  target_compile_definitions(${target} PRIVATE KORVANE_HOST_MATLAB)
  add_dependencies(${target} libmx_import libmex_import libut_import)
endfunction()

# korvane_add_cross_mex(name KERNEL lib DEFINES defs...) (for a cross build
# for another Linux CPU): a module of MATLAB's form against
# KORVANE_MEX_INCLUDE, which leaves the host's functions to the program
# that loads it (the tests' module_host), into modules/.
function(korvane_add_cross_mex name)
  cmake_parse_arguments(ARG "" "KERNEL" "DEFINES" ${ARGN})
  set(target ${name}_cross)
  korvane_add_host_mex(${target} ${name} KERNEL ${ARG_KERNEL} DEFINES ${ARG_DEFINES}
                       INCLUDE ${KORVANE_MEX_INCLUDE} SUFFIX .mex DIR ${CMAKE_BINARY_DIR}/modules)
  target_compile_definitions(${target} PRIVATE KORVANE_HOST_MATLAB)
  set_property(GLOBAL APPEND PROPERTY KORVANE_CROSS_MODULES ${target})
endfunction()

# GoogleTest built from its sources, for a cross build (Debian's
# libgtest-dev ships them), as GTest::gtest_main.
macro(korvane_googletest_from_source)
  set(KORVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for cross builds")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KORVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endmacro()
