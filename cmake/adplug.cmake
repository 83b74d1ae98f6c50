# The FM music chip's emulator (Nuked OPL3, from AdPlug) and AdPlug's music
# players as the target tv_adplug, which the core and the game library use.
#
# Natively it is Debian's libadplug-dev (pkg-config adplug, with libbinio).
# The web build compiles the same code with em++ from Debian's source
# packages, which scripts/adplug-source.sh fetches with apt-get source into
# the build folder (or TV_ADPLUG_SOURCE_DIR names an unpacked tree, with
# libbinio's unpacked beside it): nukedopl.c, every player with the factory,
# the file provider and the database (adplug.cpp, players.cpp, player.cpp,
# fprovide.cpp, database.cpp and the players' files; not the other
# emulators, nor the outputs to real hardware or to disk), and libbinio's
# four files, into a static library, with the headers where the native ones
# are (<adplug/...>, and libbinio's for AdPlug's own includes).  No code of
# AdPlug's or libbinio's is kept in this repository.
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
  file(GLOB _tv_binio_dirs LIST_DIRECTORIES true ${TV_ADPLUG_SOURCE_DIR}/../libbinio-*)
  set(_tv_binio_src "")
  foreach(d ${_tv_binio_dirs})
    if(EXISTS ${d}/src/binio.cpp AND EXISTS ${d}/src/binio.h.in)
      set(_tv_binio_src ${d}/src)
    endif()
  endforeach()
  if(NOT _tv_binio_src)
    message(FATAL_ERROR "No libbinio source beside ${TV_ADPLUG_SOURCE_DIR} (scripts/adplug-source.sh fetches it)")
  endif()
  enable_language(C)
  set(TV_ADPLUG_INCLUDE ${CMAKE_BINARY_DIR}/adplug-include)
  # libbinio's header as Debian's package configures it.
  set(ENABLE_STRING 1)
  set(ENABLE_IOSTREAM 1)
  set(ISO_STDLIB 1)
  set(WITH_MATH 1)
  set(TYPE_INT "long long")
  set(TYPE_FLOAT "long double")
  configure_file(${_tv_binio_src}/binio.h.in ${TV_ADPLUG_INCLUDE}/binio.h @ONLY)
  foreach(h binfile.h binstr.h binwrap.h)
    configure_file(${_tv_binio_src}/${h} ${TV_ADPLUG_INCLUDE}/${h} COPYONLY)
  endforeach()
  file(GLOB _tv_adplug_headers ${_tv_adplug_src}/*.h)
  foreach(h ${_tv_adplug_headers})
    get_filename_component(_name ${h} NAME)
    configure_file(${h} ${TV_ADPLUG_INCLUDE}/adplug/${_name} COPYONLY)
  endforeach()
  # The players and what they need; not the other emulators (fmopl, woodyopl,
  # Ken Silverman's, the surround wrapper) nor the outputs to a real chip's
  # ports (realopl), an analyser or a file (diskopl).
  file(GLOB _tv_adplug_cpp ${_tv_adplug_src}/*.cpp)
  set(TV_ADPLUG_SOURCES ${_tv_adplug_src}/nukedopl.c ${_tv_adplug_src}/debug.c)
  foreach(f ${_tv_adplug_cpp})
    get_filename_component(_name ${f} NAME_WE)
    if(NOT _name MATCHES "^(emuopl|realopl|analopl|diskopl|surroundopl|temuopl|woodyopl|nemuopl)$")
      list(APPEND TV_ADPLUG_SOURCES ${f})
    endif()
  endforeach()
  foreach(f binio binfile binstr binwrap)
    list(APPEND TV_ADPLUG_SOURCES ${_tv_binio_src}/${f}.cpp)
  endforeach()
  # Their own code, not ours: no warnings of ours; their headers found as
  # they include them.
  # (stricmp as AdPlug's configure defines it on Unix; its C++ of before
  # C++17 keeps its register variables.)
  set_source_files_properties(${TV_ADPLUG_SOURCES} PROPERTIES COMPILE_OPTIONS "-w;-Wno-register;-fexceptions"
    COMPILE_DEFINITIONS "stricmp=strcasecmp"
    INCLUDE_DIRECTORIES "${TV_ADPLUG_INCLUDE};${TV_ADPLUG_INCLUDE}/adplug")
  # Compiled once; the objects go into libtintorvanel (cmake/library.cmake),
  # tv_adplug gives the headers.
  add_library(tv_adplug_objects OBJECT ${TV_ADPLUG_SOURCES})
  add_library(tv_adplug INTERFACE)
  target_include_directories(tv_adplug SYSTEM INTERFACE ${TV_ADPLUG_INCLUDE})
else()
  pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)
  add_library(tv_adplug INTERFACE)
  target_link_libraries(tv_adplug INTERFACE PkgConfig::ADPLUG)
endif()
