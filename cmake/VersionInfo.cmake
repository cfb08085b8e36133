# Version resources: every DLL and program of ours carries a VERSIONINFO whose file and product
# version is the top project's version.

# skbrow_version_resource(TARGET DESCRIPTION text ORIGINAL_FILENAME name)
# Adds a generated .rc to TARGET (windres compiles it) and the version text as SKBROW_VERSION
# ("1.0.0") for the sources that print it. Records the file name in the global property
# SKBROW_VERSIONED_FILES for the version-resource test.
function(skbrow_version_resource target)
  cmake_parse_arguments(A "" "DESCRIPTION;ORIGINAL_FILENAME" "" ${ARGN})
  if(NOT A_DESCRIPTION OR NOT A_ORIGINAL_FILENAME)
    message(FATAL_ERROR "skbrow_version_resource(${target}): DESCRIPTION and ORIGINAL_FILENAME are needed")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(SKBROW_VI_FILETYPE VFT_DLL)
  elseif(type STREQUAL "EXECUTABLE")
    set(SKBROW_VI_FILETYPE VFT_APP)
  else()
    message(FATAL_ERROR "skbrow_version_resource(${target}): not a DLL or program")
  endif()
  set(SKBROW_VI_DESCRIPTION ${A_DESCRIPTION})
  set(SKBROW_VI_FILENAME ${A_ORIGINAL_FILENAME})
  get_filename_component(SKBROW_VI_INTERNAL ${A_ORIGINAL_FILENAME} NAME_WE)
  set(rc ${PROJECT_BINARY_DIR}/version/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionInfo.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  target_compile_definitions(${target} PRIVATE SKBROW_VERSION="${PROJECT_VERSION}")
  # Recorded relative to bin/: the XT library lands in a folder of its own below it.
  set(entry ${A_ORIGINAL_FILENAME})
  get_target_property(outdir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(outdir AND NOT outdir STREQUAL "${CMAKE_BINARY_DIR}/bin")
    file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR}/bin ${outdir})
    set(entry "${rel}/${A_ORIGINAL_FILENAME}")
  endif()
  set_property(GLOBAL APPEND PROPERTY SKBROW_VERSIONED_FILES ${entry})
endfunction()

# Every DLL and program that the project ships or runs, by target name; a name that is no target
# stops the configure.
function(skbrow_version_resources)
  set(table
    "skbrow|skbrow.dll|Velto network browser"
    "sksock|SKSOCK.dll|Velto legacy protocol library"
    "qvvxtcor|qvvxtcor.dll|Velto XT protocol library"
    "velto-browse|velto-browse.exe|Velto browse tree on the command line"
    "velto-node|velto-node.exe|Simulated Velto network node"
    "velto-explorer|velto-explorer.exe|Velto network explorer"
    "browse-bench|browse-bench.exe|skbrow browse benchmark"
    "sksock-bench|sksock-bench.exe|SKSOCK.dll benchmark"
    "xtcore-bench|xtcore-bench.exe|qvvxtcor.dll benchmark"
    "skbrow-soak|skbrow-soak.exe|skbrow soak against a faulty network"
    "skbrow-fuzz|skbrow-fuzz.exe|skbrow decoder fuzzing"
    "reconnect-bench|reconnect-bench.exe|skbrow reconnect benchmark"
    "release-bench|release-bench.exe|skbrow browser release benchmark"
    "perf-bench|perf-bench.exe|skbrow performance benchmark"
    "xt-bench|xt-bench.exe|skbrow first listing over XT benchmark"
    "latency-bench|latency-bench.exe|skbrow browse latency on the network bed"
    "scale-bench|scale-bench.exe|skbrow many browsers in one process benchmark"
    "node-bench|node-bench.exe|skbrow simulated network answer-time benchmark")
  foreach(row ${table})
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 target)
    list(GET row 1 file)
    list(GET row 2 description)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "version resources: no target ${target}")
    endif()
    skbrow_version_resource(${target} DESCRIPTION "${description}" ORIGINAL_FILENAME ${file})
  endforeach()
endfunction()
