# Installing the web build: the library as one static WebAssembly library,
# its headers, the page (shell, script, style, service worker, the default
# app icons, and in web/browser/ the backend's scripts), the pictures and a
# CMake package, so that a program of one's own builds to a page with emcmake:
#
#   find_package(Tintorvanel REQUIRED)
#   target_link_libraries(myprog PRIVATE Tintorvanel::tintorvanel)
#   tintorvanel_web_page(myprog TITLE "My program" PRELOAD picture.pcx@/picture.pcx)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The one library (cmake/library.cmake: the core, the browser backend, the
# game library and the FM chip's emulator), made of the build's own objects.
install(TARGETS ${TV_LIBRARY_TARGETS} EXPORT TintorvanelTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/gamelib/include/gamelib DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The DOS compilers' headers, for programs built from their DOS source.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/vpc/dos-include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tintorvanel/dos)
install(FILES
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/farptr.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/dos.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/backend.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/machine.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/browser.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/options.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/capture.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/files.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/headless.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/script.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/wav.h
  ${PROJECT_SOURCE_DIR}/vpc/include/vpc/gif.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vpc)
install(FILES ${TV_WEB_DIR}/shell.html ${TV_WEB_DIR}/page.js ${TV_WEB_DIR}/page.css ${TV_WEB_DIR}/sw.js
        ${TV_WEB_ICONS}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel/web)
# The backend's scripts in a folder of their own; the package config names
# each (TV_BROWSER_JS_NAMES), so that a file left from an older install
# is never linked.
install(FILES ${TV_BROWSER_JS} DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel/web/browser)
# What a program running headless sessions under node links besides
# (Tintorvanel::headless in the package config).
install(FILES ${PROJECT_SOURCE_DIR}/vpc/src/backends/headless/node_files.js
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel/web/node)
set(TV_BROWSER_JS_NAMES)
foreach(js ${TV_BROWSER_JS})
  get_filename_component(_name ${js} NAME)
  list(APPEND TV_BROWSER_JS_NAMES ${_name})
endforeach()
install(FILES ${TV_WEB_PICTURES}/TNTitle.pcx ${TV_WEB_PICTURES}/menu.pcx ${TV_WEB_PICTURES}/eyes.pcx
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel)
# A file for a page of one's own made by a native tool beside the native
# tvpics (the cache variable VAR to name another tool): FILE made by
# `TOOL --out FILE` into the web install's data, or a note that it is left
# out (WHAT says what it is).
function(tv_web_tool_file var tool file what)
  if(TV_TVPICS)
    get_filename_component(_tools ${TV_TVPICS} DIRECTORY)
    set(${var} ${_tools}/${tool} CACHE FILEPATH "A native ${tool}, to make ${what}")
  endif()
  if(${var} AND EXISTS ${${var}})
    set(_out ${PROJECT_BINARY_DIR}/sounds/${file})
    add_custom_command(OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/sounds
      COMMAND ${${var}} --out ${_out}
      DEPENDS ${${var}} VERBATIM)
    add_custom_target(web_${tool} ALL DEPENDS ${_out})
    install(FILES ${_out} DESTINATION ${CMAKE_INSTALL_DATADIR}/tintorvanel)
  else()
    message(STATUS "No native ${tool}: the web install carries no ${what}")
  endif()
endfunction()
tv_web_tool_file(TV_TVSOUND tvsound sample.wav "sample sound")
tv_web_tool_file(TV_TVTUNE tvtune tune.imf "tune")

set(TV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tintorvanel)
install(EXPORT TintorvanelTargets NAMESPACE Tintorvanel:: DESTINATION ${TV_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TintorvanelWebConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TintorvanelConfig.cmake INSTALL_DESTINATION ${TV_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_DATADIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TintorvanelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TintorvanelConfig.cmake ${PROJECT_BINARY_DIR}/TintorvanelConfigVersion.cmake
        DESTINATION ${TV_CMAKE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/web.cmake DESTINATION ${TV_CMAKE_DIR} RENAME TintorvanelWeb.cmake)
# tintorvanel_dos_program(... WEB): a DOS program's page, made by a native
# tintorvanel-cc (TINTORVANEL_CC) on this package.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/dos-program.cmake DESTINATION ${TV_CMAKE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/web-app.cmake DESTINATION ${TV_CMAKE_DIR} RENAME TintorvanelWebApp.cmake)
# tintorvanel_ship(), which makes the page (and one self-contained .html).
install(FILES ${PROJECT_SOURCE_DIR}/cmake/TintorvanelShip.cmake ${PROJECT_SOURCE_DIR}/cmake/tintorvanel-inline.py
        DESTINATION ${TV_CMAKE_DIR})

# The API reference (cmake/api-docs.cmake), also served beside the pages.
if(TARGET api-docs)
  install(DIRECTORY ${TV_API_HTML}/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/api)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/api.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
