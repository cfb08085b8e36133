# Shared build settings for every target of the project.

# Options every target of ours takes: warnings, Windows API level, static runtime, the include
# root. Each target links it PRIVATE, so none passes it on.
add_library(skbrow_options INTERFACE)
target_compile_options(skbrow_options INTERFACE
  -Wall -Wextra $<$<BOOL:${SKBROW_WERROR}>:-Werror>
  -fstack-protector-strong
  $<$<BOOL:${SKBROW_COVERAGE}>:--coverage>)
target_compile_definitions(skbrow_options INTERFACE
  _WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
target_include_directories(skbrow_options INTERFACE ${PROJECT_SOURCE_DIR})
# -static: no libgcc, libstdc++ or libwinpthread DLLs at run time.
target_link_options(skbrow_options INTERFACE
  -static -fstack-protector-strong
  $<$<BOOL:${SKBROW_COVERAGE}>:--coverage>)
target_link_libraries(skbrow_options INTERFACE ssp)
# Undefined behaviour traps (exit 29 under Wine); no runtime library is needed in trap mode.
if(SKBROW_UBSAN)
  target_compile_options(skbrow_options INTERFACE -fsanitize=undefined -fsanitize-undefined-trap-on-error)
  target_link_options(skbrow_options INTERFACE -fsanitize=undefined -fsanitize-undefined-trap-on-error)
endif()

# skbrow_glob(VAR DIR...): the C++ sources directly in each DIR (relative to the project root).
function(skbrow_glob var)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# skbrow_glob_required(VAR DIR...): as skbrow_glob, but finding no source stops the configure, so
# that a moved or emptied folder cannot quietly build nothing.
function(skbrow_glob_required var)
  skbrow_glob(files ${ARGN})
  if(NOT files)
    message(FATAL_ERROR "no C++ sources in ${ARGN}")
  endif()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# skbrow_static_library(NAME DIRS dir... [LIBS lib...]): a static library of the sources in DIRS,
# with PUBLIC dependencies on LIBS (the layers below it). The options are its own (PRIVATE):
# every target of ours links skbrow_options itself, and a consumer inherits no flags from it.
function(skbrow_static_library name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS" ${ARGN})
  skbrow_glob_required(srcs ${A_DIRS})
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PRIVATE skbrow_options PUBLIC ${A_LIBS})
endfunction()

set(SKBROW_WINE_RUN ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)

# skbrow_add_test(NAME SOURCES src... [LIBS lib...] [SHARDS n] [LABELS l...])
# A GoogleTest program run by CTest under Wine in a prefix of its own. With SHARDS n the program
# is registered as n CTest tests that each run one shard in a prefix of their own.
function(skbrow_add_test name)
  cmake_parse_arguments(A "" "SHARDS" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} skbrow_gtest skbrow_options)
  if(NOT A_SHARDS)
    set(A_SHARDS 1)
  endif()
  set(env "SKBROW_WINE_ROOT=${CMAKE_BINARY_DIR}/wine")
  if(A_SHARDS EQUAL 1)
    add_test(NAME ${name} COMMAND ${SKBROW_WINE_RUN} --prefix ${name} $<TARGET_FILE:${name}>
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "${A_LABELS}")
  else()
    math(EXPR last "${A_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}.${i} COMMAND ${SKBROW_WINE_RUN} --prefix ${name}.${i} $<TARGET_FILE:${name}>
               WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
      set_tests_properties(${name}.${i} PROPERTIES
        ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}"
        LABELS "${A_LABELS}")
    endforeach()
  endif()
endfunction()
