# Installation and packaging: the library (static and shared, one target for
# other programs), its headers, a CMake package and a pkg-config file, the
# program, the demo, the tools, their man pages, the pictures, the sample
# sound, a desktop entry and an icon, the API reference; cpack makes a Debian
# package of it all.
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

install(TARGETS ${TV_LIBRARY_TARGETS} tintorvanel_all_static tintorvanel_all_shared EXPORT TintorvanelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/gamelib/include/gamelib DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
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
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vpc)

set(TV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tintorvanel)
install(EXPORT TintorvanelTargets NAMESPACE Tintorvanel:: DESTINATION ${TV_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TintorvanelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TintorvanelConfig.cmake INSTALL_DESTINATION ${TV_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TintorvanelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TintorvanelConfig.cmake
              ${PROJECT_BINARY_DIR}/TintorvanelConfigVersion.cmake DESTINATION ${TV_CMAKE_DIR})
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
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# Programs.
foreach(p tintorvanel tintorvanel-demo tvpics tvsound tvtune nsi2png png2nsi pcx2png png2pcx)
  if(TARGET ${p})
    install(TARGETS ${p} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(EXISTS ${PROJECT_SOURCE_DIR}/docs/man/${p}.1)
      install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${p}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel)
  install(FILES ${_pics}/tintorvanel.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
endif()
# The sound the sound-card example plays, made by our own tool.
if(TARGET tvsound)
  set(_sounds ${PROJECT_BINARY_DIR}/sounds)
  add_custom_command(OUTPUT ${_sounds}/sample.wav
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_sounds}
    COMMAND tvsound --out ${_sounds}/sample.wav
    DEPENDS tvsound VERBATIM)
  add_custom_target(sounds ALL DEPENDS ${_sounds}/sample.wav)
  install(FILES ${_sounds}/sample.wav DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel)
endif()
# The tune the music example plays, made by our own tool.
if(TARGET tvtune)
  set(_sounds ${PROJECT_BINARY_DIR}/sounds)
  add_custom_command(OUTPUT ${_sounds}/tune.imf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_sounds}
    COMMAND tvtune --out ${_sounds}/tune.imf
    DEPENDS tvtune VERBATIM)
  add_custom_target(tune ALL DEPENDS ${_sounds}/tune.imf)
  install(FILES ${_sounds}/tune.imf DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tintorvanel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The API reference (cmake/api-docs.cmake) and its cheatsheet.
if(TARGET api-docs)
  install(DIRECTORY ${TV_API_HTML}/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/api)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/api.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tintorvanel)
set(CPACK_PACKAGE_VENDOR "Tintorvanel developers")
set(CPACK_PACKAGE_CONTACT "Tintorvanel developers <tintorvanel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mode-13h paint program and game library on a virtual VGA PC")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsdl2-2.0-0, libpng16-16, libgif7, libadplug-2.3.3-0, libboost-context${Boost_VERSION_MAJOR}.${Boost_VERSION_MINOR}.${Boost_VERSION_PATCH}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
