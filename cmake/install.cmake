# Installation and packaging, in two components as Debian ships a library:
#
#   runtime  (package tintorvanel)        the program, the demo, the tools and
#            their man pages, the shared libraries, the pictures, the sample
#            sound and tune, a desktop entry and an icon;
#   dev      (package libtintorvanel-dev) the headers, the CMake package, the
#            pkg-config files, the static libraries, the web library and its
#            headers (TV_PACKAGE_WEB), the documentation, the examples and the
#            tutorial, and tvcheck, the checker of scripts' "#>" lines.
#
# cpack -G DEB makes one .deb of each (cmake/install-docs.cmake); cmake
# --install installs both.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The libraries for other programs, static and shared (cmake/library.cmake:
# libtintorvanel and its parts, made of the objects the build's own targets
# use), and two targets for the common case, Tintorvanel::shared and
# Tintorvanel::static, that link them all.
foreach(k static shared)
  add_library(tintorvanel_all_${k} INTERFACE)
  set_target_properties(tintorvanel_all_${k} PROPERTIES EXPORT_NAME ${k})
  target_link_libraries(tintorvanel_all_${k} INTERFACE tintorvanel_${k} tintorvanel_capture_${k}
                        tintorvanel_script_${k} tintorvanel_headless_${k} tintorvanel_window_${k}
                        tintorvanel_launch_${k})
endforeach()

# The static libraries (the DOS run-time and its launcher too) hold machine
# code beside GCC's link-time-optimisation bytecode, which only the same
# compiler release could link. (Compiling that
# machine code at -O3, GCC 12 warns of overlapping copies inside
# std::string's own inlined code, where none can be: -Wno-restrict there.)
if(CMAKE_INTERPROCEDURAL_OPTIMIZATION AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(o vpc_files_objects vpc_core_objects gamelib_objects vpc_capture_objects vpc_script_objects
            vpc_headless_objects vpc_window_objects vpc_launch_objects vpc_dosrt_objects tintorvanel_dos_launcher)
    if(TARGET ${o})
      target_compile_options(${o} PRIVATE -ffat-lto-objects
                             $<$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>:-Wno-restrict>)
    endif()
  endforeach()
endif()

install(TARGETS ${TV_LIBRARY_TARGETS} tintorvanel_all_static tintorvanel_all_shared EXPORT TintorvanelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/gamelib/include/gamelib DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT dev)
# The DOS compilers' headers, which a program built from its DOS source puts
# first in its include path (its run-time is the part libtintorvanel-dos).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/vpc/dos-include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tintorvanel/dos
        COMPONENT dev)
install(FILES
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/backend.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/farptr.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/dos.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/machine.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/headless.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/window.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/options.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/gif.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/wav.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/capture.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/script.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/files.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vpc COMPONENT dev)

set(TV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tintorvanel)
install(EXPORT TintorvanelTargets NAMESPACE Tintorvanel:: DESTINATION ${TV_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TintorvanelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TintorvanelConfig.cmake INSTALL_DESTINATION ${TV_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_DATADIR CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TintorvanelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TintorvanelConfig.cmake
              ${PROJECT_BINARY_DIR}/TintorvanelConfigVersion.cmake DESTINATION ${TV_CMAKE_DIR} COMPONENT dev)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(TV_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH _up /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" _up "${_up}")
  set(TV_PC_PREFIX "\${pcfiledir}/${_up}")
endif()
# tintorvanel.pc: everything; tintorvanel-gamelib.pc: the game library and
# the machine alone; one for each part beside it (cmake/library.cmake).
foreach(pc tintorvanel tintorvanel-gamelib tintorvanel-capture tintorvanel-script tintorvanel-headless
           tintorvanel-window tintorvanel-launch)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

# Man pages and changelogs go in compressed, as Debian has them (gzip -9n: no
# name or time inside, so every build makes the same bytes).
set(_gz ${PROJECT_BINARY_DIR}/gz)
function(tv_install_gzipped src dest component)
  get_filename_component(_name ${src} NAME)
  set(_out ${_gz}/${dest}/${_name}.gz)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DIN=${src} -DOUT=${_out} -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
    DEPENDS ${src} ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake VERBATIM)
  string(MAKE_C_IDENTIFIER "gz_${dest}_${_name}" _target)
  add_custom_target(${_target} ALL DEPENDS ${_out})
  install(FILES ${_out} DESTINATION ${dest} COMPONENT ${component})
endfunction()

# The build command for DOS programs, its launcher, the DOS headers and the
# command's settings with paths relative to themselves (so that the package
# works wherever it is unpacked), and the CMake function that calls it: the
# development package's.  A page (--web) is built on the web library that
# package carries (lib/tintorvanel-web, install-docs.cmake) unless told of
# another.
if(TARGET tintorvanel-cc)
  install(TARGETS tintorvanel-cc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev)
  tv_install_gzipped(${PROJECT_SOURCE_DIR}/docs/man/tintorvanel-cc.1 ${CMAKE_INSTALL_MANDIR}/man1 dev)
  install(TARGETS tintorvanel_dos_launcher ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  file(RELATIVE_PATH _data_to_lib /${CMAKE_INSTALL_DATADIR}/tintorvanel /${CMAKE_INSTALL_LIBDIR})
  file(RELATIVE_PATH _data_to_inc /${CMAKE_INSTALL_DATADIR}/tintorvanel /${CMAKE_INSTALL_INCLUDEDIR})
  file(RELATIVE_PATH _data_to_web /${CMAKE_INSTALL_DATADIR}/tintorvanel /lib/tintorvanel-web)
  set(_dosrt_installed "")
  if(TARGET vpc_dosrt)
    set(_dosrt_installed "@REL@${_data_to_lib}/$<TARGET_FILE_NAME:vpc_dosrt> ")
  endif()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/installed/tintorvanel-cc.cfg CONTENT
"# Where tintorvanel-cc finds what it builds with; @REL@ is this file's folder.
dos_include=@REL@${_data_to_inc}/tintorvanel/dos
system_include=@REL@${_data_to_inc}
launcher_source=@REL@dos/launcher.cpp
web_package=@REL@${_data_to_web}
resource_dir=${TV_DOS_RESOURCE_DIR}
cc=${TV_DOS_CLANG}
cxx=${CMAKE_CXX_COMPILER}
link=@REL@${_data_to_lib}/$<TARGET_FILE_NAME:tintorvanel_dos_launcher> ${_dosrt_installed}-L@REL@${_data_to_lib} -ltintorvanel-launch -ltintorvanel-window -ltintorvanel-headless -ltintorvanel-script -ltintorvanel-capture -ltintorvanel -Wl,-rpath,@REL@${_data_to_lib} -lpthread
")
  install(FILES ${PROJECT_BINARY_DIR}/installed/tintorvanel-cc.cfg DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel
          COMPONENT dev)
  # The launcher's source, which a page (--web) compiles with emscripten.
  install(FILES ${PROJECT_SOURCE_DIR}/tools/tintorvanel-cc/launcher.cpp DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel/dos
          COMPONENT dev)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/dos-program.cmake DESTINATION ${TV_CMAKE_DIR} COMPONENT dev)
endif()

# Programs.
foreach(p tintorvanel tintorvanel-demo tvpics tvsound tvtune nsi2png png2nsi pcx2png png2pcx)
  if(TARGET ${p})
    install(TARGETS ${p} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    if(EXISTS ${PROJECT_SOURCE_DIR}/docs/man/${p}.1)
      tv_install_gzipped(${PROJECT_SOURCE_DIR}/docs/man/${p}.1 ${CMAKE_INSTALL_MANDIR}/man1 runtime)
    endif()
  endif()
endforeach()

# The three pictures and the icon, drawn by our own picture maker at build time.
if(TARGET tvpics)
  set(_pics ${PROJECT_BINARY_DIR}/pictures)
  add_custom_command(OUTPUT ${_pics}/TNTitle.pcx ${_pics}/menu.pcx ${_pics}/eyes.pcx ${_pics}/tintorvanel.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pics}
    COMMAND tvpics --out ${_pics}
    COMMAND tvpics --icon ${_pics}/tintorvanel.png
    DEPENDS tvpics VERBATIM)
  add_custom_target(pictures ALL DEPENDS ${_pics}/TNTitle.pcx ${_pics}/tintorvanel.png)
  install(FILES ${_pics}/TNTitle.pcx ${_pics}/menu.pcx ${_pics}/eyes.pcx
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel COMPONENT runtime)
  install(FILES ${_pics}/tintorvanel.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
          COMPONENT runtime)
endif()
# The sound the sound-card example plays, made by our own tool.
if(TARGET tvsound)
  set(_sounds ${PROJECT_BINARY_DIR}/sounds)
  add_custom_command(OUTPUT ${_sounds}/sample.wav
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_sounds}
    COMMAND tvsound --out ${_sounds}/sample.wav
    DEPENDS tvsound VERBATIM)
  add_custom_target(sounds ALL DEPENDS ${_sounds}/sample.wav)
  install(FILES ${_sounds}/sample.wav DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel COMPONENT runtime)
endif()
# The tune the music example plays, made by our own tool.
if(TARGET tvtune)
  set(_sounds ${PROJECT_BINARY_DIR}/sounds)
  add_custom_command(OUTPUT ${_sounds}/tune.imf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_sounds}
    COMMAND tvtune --out ${_sounds}/tune.imf
    DEPENDS tvtune VERBATIM)
  add_custom_target(tune ALL DEPENDS ${_sounds}/tune.imf)
  install(FILES ${_sounds}/tune.imf DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel COMPONENT runtime)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tintorvanel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT runtime)

include(${CMAKE_CURRENT_LIST_DIR}/install-docs.cmake)
