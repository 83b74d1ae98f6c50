# The libraries, made of the objects the folders compile once (vpc/,
# gamelib/), each in a static and (natively) a shared kind from the same
# objects (position-independent code is on):
#
#   library               objects                         needs
#   tintorvanel           vpc_files, vpc_core, gamelib    libadplug, threads
#                         (the web build: with the browser backend, the
#                         captures, scripts, headless sessions and the FM
#                         chip's emulator inside)
#   tintorvanel-capture   vpc_capture                     libpng, giflib
#   tintorvanel-script    vpc_script
#   tintorvanel-headless  vpc_headless                    Boost.Context
#   tintorvanel-window    vpc_window                      SDL2
#   tintorvanel-launch    vpc_launch                      (CLI11 when built)
#   tintorvanel-dos       vpc_dosrt (the DOS compilers' run-time, for
#                         programs built from their DOS source; its C
#                         names are global, so it is a part of its own)
#
# Each links the ones it builds on (headless and window: capture and script;
# launch, the command line every program shares: window and headless; all of
# them: tintorvanel).  A game that runs in a window links
# tintorvanel-window and what that needs, and nothing of headless sessions
# or Boost.Context; one that only draws links tintorvanel alone.
#
# The build's own programs and tests link the static kind under the names of
# the folders' targets: gamelib, vpc_files and vpc_core are tintorvanel,
# vpc_capture, vpc_script, vpc_headless, vpc_window and vpc_launch the
# others, and vpc
# the core with capture, script and headless sessions.  TV_LIBRARY_TARGETS
# lists the static and shared libraries for installing
# (cmake/install.cmake, cmake/install-web.cmake).

set(TV_LIBRARY_TARGETS)

# tv_library(NAME OBJECTS objlib... [PUBLIC lib...] [PRIVATE lib...])
# NAME is tintorvanel or a part (capture, ...): the targets
# tintorvanel[_part]_static and _shared, exported as Tintorvanel::<part>_static
# and Tintorvanel::<part> (the core as gamelib).  PUBLIC names the libraries
# of ours it builds on (the static kind's names; the shared kind links the
# shared ones), PRIVATE the outside libraries it links.
function(tv_library name)
  cmake_parse_arguments(L "" "" "OBJECTS;PUBLIC;PRIVATE" ${ARGN})
  if(name STREQUAL "tintorvanel")
    set(base tintorvanel)
    set(export gamelib)
    set(output tintorvanel)
  else()
    set(base tintorvanel_${name})
    set(export ${name})
    set(output tintorvanel-${name})
  endif()
  set(objects)
  foreach(o ${L_OBJECTS})
    list(APPEND objects $<TARGET_OBJECTS:${o}>)
  endforeach()
  set(kinds STATIC)
  if(NOT EMSCRIPTEN)
    list(APPEND kinds SHARED)
  endif()
  foreach(kind ${kinds})
    string(TOLOWER ${kind} k)
    set(t ${base}_${k})
    add_library(${t} ${kind} ${objects})
    if(kind STREQUAL "STATIC")
      set_target_properties(${t} PROPERTIES EXPORT_NAME ${export}_static)
    else()
      set_target_properties(${t} PROPERTIES EXPORT_NAME ${export} VERSION ${PROJECT_VERSION}
                                            SOVERSION ${PROJECT_VERSION_MAJOR})
      # Every symbol a part uses is in the libraries it names (not checked
      # with the sanitizers: clang links their run-time into programs only).
      if(NOT TV_SANITIZE AND NOT TV_FUZZ)
        target_link_options(${t} PRIVATE -Wl,--no-undefined)
      endif()
      # The parts find the ones they build on beside them, wherever the
      # library is installed (a program's own run path is not searched for
      # its libraries' libraries).
      if(NOT name STREQUAL "tintorvanel")
        set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN")
      endif()
    endif()
    set_target_properties(${t} PROPERTIES OUTPUT_NAME ${output} LINKER_LANGUAGE CXX)
    target_include_directories(${t} PUBLIC
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/vpc/include>
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/gamelib/include>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
    target_compile_features(${t} PUBLIC cxx_std_20)
    set(ours)
    foreach(p ${L_PUBLIC})
      string(REGEX REPLACE "_static$" "_${k}" p ${p})
      list(APPEND ours ${p})
    endforeach()
    target_link_libraries(${t} PUBLIC ${ours} PRIVATE ${L_PRIVATE})
    list(APPEND TV_LIBRARY_TARGETS ${t})
  endforeach()
  set(TV_LIBRARY_TARGETS ${TV_LIBRARY_TARGETS} PARENT_SCOPE)
endfunction()

include(GNUInstallDirs)
if(EMSCRIPTEN)
  tv_library(tintorvanel OBJECTS vpc_files_objects vpc_core_objects gamelib_objects vpc_browser_objects
                                   vpc_capture_objects vpc_script_objects vpc_headless_objects tv_adplug_objects)
  # Programs end through an exception (dos::exit) that unwinds their frames.
  target_compile_options(tintorvanel_static PUBLIC -fexceptions)
  target_link_libraries(tintorvanel_static PUBLIC $<BUILD_INTERFACE:tv_adplug>)
  # The web package's one library (cmake/TintorvanelWebConfig.cmake.in).
  set_target_properties(tintorvanel_static PROPERTIES EXPORT_NAME static)
  add_library(vpc_browser ALIAS tintorvanel_static)
  tv_library(dos OBJECTS vpc_dosrt_objects PUBLIC tintorvanel_static)
else()
  tv_library(tintorvanel OBJECTS vpc_files_objects vpc_core_objects gamelib_objects
             PUBLIC Threads::Threads PRIVATE PkgConfig::ADPLUG)
  # The music routines' and the FM chip's headers for the build's own tests
  # and benchmarks.
  target_link_libraries(tintorvanel_static PUBLIC $<BUILD_INTERFACE:tv_adplug>)
  tv_library(capture OBJECTS vpc_capture_objects PUBLIC tintorvanel_static PRIVATE PNG::PNG GIF::GIF)
  tv_library(script OBJECTS vpc_script_objects PUBLIC tintorvanel_static)
  tv_library(headless OBJECTS vpc_headless_objects
             PUBLIC tintorvanel_static tintorvanel_capture_static tintorvanel_script_static
             PRIVATE Boost::context)
  tv_library(window OBJECTS vpc_window_objects
             PUBLIC tintorvanel_static tintorvanel_capture_static tintorvanel_script_static
             PRIVATE PkgConfig::SDL2)
  add_library(vpc_capture ALIAS tintorvanel_capture_static)
  add_library(vpc_script ALIAS tintorvanel_script_static)
  add_library(vpc_headless ALIAS tintorvanel_headless_static)
  tv_library(launch OBJECTS vpc_launch_objects
             PUBLIC tintorvanel_static tintorvanel_script_static tintorvanel_headless_static
                    tintorvanel_window_static)
  add_library(vpc_window ALIAS tintorvanel_window_static)
  add_library(vpc_launch ALIAS tintorvanel_launch_static)
  tv_library(dos OBJECTS vpc_dosrt_objects PUBLIC tintorvanel_static)
endif()
add_library(vpc_dosrt ALIAS tintorvanel_dos_static)
add_library(gamelib ALIAS tintorvanel_static)
add_library(vpc_files ALIAS tintorvanel_static)
add_library(vpc_core ALIAS tintorvanel_static)
add_library(vpc INTERFACE)
target_link_libraries(vpc INTERFACE tintorvanel_static)
if(NOT EMSCRIPTEN)
  target_link_libraries(vpc INTERFACE tintorvanel_capture_static tintorvanel_script_static
                                      tintorvanel_headless_static)
endif()
