# The FM music chip's emulator (Nuked OPL3, from AdPlug) as the target
# tv_adplug, which vpc_core links.
#
# Natively it is Debian's libadplug-dev (pkg-config adplug).  The web build
# compiles the same emulator with em++ from Debian's source package, which
# scripts/adplug-source.sh fetches with apt-get source into the build folder
# (or TV_ADPLUG_SOURCE_DIR names an unpacked tree): just nukedopl.c, into a
# static library, with its header where the native one is
# (<adplug/nukedopl.h>).  No code of AdPlug's is kept in this repository.
if(EMSCRIPTEN)
  set(TV_ADPLUG_SOURCE_DIR "" CACHE PATH "AdPlug's unpacked source tree (default: fetched into the build folder)")
  if(NOT TV_ADPLUG_SOURCE_DIR)
    execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/adplug-source.sh ${CMAKE_BINARY_DIR}/adplug
                    OUTPUT_VARIABLE _tv_adplug_out RESULT_VARIABLE _tv_adplug_rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _tv_adplug_rc EQUAL 0)
      message(FATAL_ERROR "Could not fetch AdPlug's source (scripts/adplug-source.sh)")
    endif()
    string(REGEX REPLACE "^.*\n" "" _tv_adplug_out "${_tv_adplug_out}")
    set(TV_ADPLUG_SOURCE_DIR ${_tv_adplug_out} CACHE PATH "AdPlug's unpacked source tree" FORCE)
  endif()
  set(_tv_adplug_src ${TV_ADPLUG_SOURCE_DIR}/src)
  if(NOT EXISTS ${_tv_adplug_src}/nukedopl.c OR NOT EXISTS ${_tv_adplug_src}/nukedopl.h)
    message(FATAL_ERROR "No nukedopl.c and nukedopl.h in ${_tv_adplug_src}")
  endif()
  enable_language(C)
  set(TV_ADPLUG_INCLUDE ${CMAKE_BINARY_DIR}/adplug-include)
  configure_file(${_tv_adplug_src}/nukedopl.h ${TV_ADPLUG_INCLUDE}/adplug/nukedopl.h COPYONLY)
  set(TV_ADPLUG_SOURCES ${_tv_adplug_src}/nukedopl.c)
  # Its own code, not ours: no warnings of ours.
  set_source_files_properties(${TV_ADPLUG_SOURCES} PROPERTIES COMPILE_OPTIONS -w)
  add_library(tv_adplug STATIC ${TV_ADPLUG_SOURCES})
  target_include_directories(tv_adplug SYSTEM PUBLIC ${TV_ADPLUG_INCLUDE})
else()
  pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)
  add_library(tv_adplug INTERFACE)
  target_link_libraries(tv_adplug INTERFACE PkgConfig::ADPLUG)
endif()
