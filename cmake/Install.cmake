# The package a Windows C or C++ project takes (cmake --install, scripts/package.sh):
#   bin/                  skbrow.dll, the protocol libraries it needs, velto-browse.exe, velto-explorer.exe,
#                         velto-node.exe
#   include/skbrow/       VeltoBrowser.h
#   lib/                  libskbrow.dll.a (MinGW), skbrow.lib (MSVC), cmake/skbrow/ (package config)
#   docs/                 API.md, network-map.md, tools.md, explorer.md and its picture
#   examples/             the C and C++ clients, mingw-w64.cmake and the wine-run.sh it names
#   LICENSE.txt
# Optimised builds install the DLLs and programs stripped, with NAME.debug beside each.
include(CMakePackageConfigHelpers)

# skbrow.lib: a COFF import library for MSVC linkers, from the same .def as the MinGW one.
find_program(SKBROW_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(SKBROW_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/lib/skbrow.lib)
add_custom_command(OUTPUT ${SKBROW_MSVC_IMPLIB}
  COMMAND ${SKBROW_DLLTOOL} -m i386:x86-64 -d ${PROJECT_SOURCE_DIR}/browser/dll/skbrow.def
          -l ${SKBROW_MSVC_IMPLIB}
  DEPENDS ${PROJECT_SOURCE_DIR}/browser/dll/skbrow.def
  COMMENT "MSVC import library skbrow.lib")
add_custom_target(skbrow_msvc_implib ALL DEPENDS ${SKBROW_MSVC_IMPLIB})

install(FILES $<TARGET_FILE:skbrow> $<TARGET_FILE:sksock> $<TARGET_FILE:velto-browse> $<TARGET_FILE:velto-explorer>
              $<TARGET_FILE:velto-node>
        DESTINATION bin)
# The XT library is loaded at run time: beside the programs, the product finds it through its
# fallback (the program's own folder) when no installation names another folder.
install(FILES $<TARGET_FILE:qvvxtcor> DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/browser/VeltoBrowser.h DESTINATION include/skbrow)
install(FILES $<TARGET_LINKER_FILE:skbrow> ${SKBROW_MSVC_IMPLIB} DESTINATION lib)

configure_file(${PROJECT_SOURCE_DIR}/cmake/skbrowConfig.cmake.in
               ${CMAKE_BINARY_DIR}/package/skbrowConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/skbrowConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/skbrowConfig.cmake
              ${CMAKE_BINARY_DIR}/package/skbrowConfigVersion.cmake
        DESTINATION lib/cmake/skbrow)

install(FILES ${PROJECT_SOURCE_DIR}/docs/API.md ${PROJECT_SOURCE_DIR}/docs/network-map.md
              ${PROJECT_SOURCE_DIR}/docs/tools.md ${PROJECT_SOURCE_DIR}/docs/explorer.md
              ${PROJECT_SOURCE_DIR}/docs/explorer.png DESTINATION docs)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE.txt DESTINATION .)
# The examples, and the toolchain file that cross-builds them on Linux.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake DESTINATION examples)
# The toolchain file names this Wine wrapper as the emulator: it goes beside it.
install(PROGRAMS ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh DESTINATION examples)

# Optimised builds install their DLLs and programs stripped, each with its debug information in
# NAME.debug beside it and a debug link to that file.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  find_program(SKBROW_OBJCOPY NAMES x86_64-w64-mingw32-objcopy objcopy REQUIRED)
  # Made afresh from the build's file each time, so that installing again never strips twice.
  foreach(target skbrow sksock qvvxtcor velto-browse velto-explorer velto-node)
    install(CODE "
      set(built \"$<TARGET_FILE:${target}>\")
      set(file \"\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${target}>\")
      execute_process(COMMAND \"${SKBROW_OBJCOPY}\" --only-keep-debug \"\${built}\" \"\${file}.debug\"
                      COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND \"${SKBROW_OBJCOPY}\" --strip-all \"--add-gnu-debuglink=\${file}.debug\"
                              \"\${built}\" \"\${file}\"
                      COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
endif()
