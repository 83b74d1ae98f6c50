# Shipping a program of one's own on Tintorvanel: a Debian package natively,
# a page folder (and, asked, one self-contained .html) with emscripten.
#
#   tintorvanel_ship(TARGET
#       [DATA file ...]              data files, found at run time by
#                                    vpc::data_path("file's name")
#       [PACKAGE name]               the Debian package's name; default: the
#                                    target's, lower case, "_" as "-"
#       [VERSION 1.0]                default: the project's version, or 0.1
#       [SUMMARY "one line"]         the package's synopsis
#       [DESCRIPTION "text"]         its longer description
#       [MAINTAINER "Name <mail>"]   default: "<TARGET> maintainer <root@localhost>"
#       [DEPENDS "pkg (>= 1)" ...]   more Debian packages it needs
#       [SECTION games]              default games
#       # for the page (emscripten), as tintorvanel_web_page takes them:
#       [TITLE "..."] [KEYS key ...] [RIGHT_BUTTON] [KEYBOARD] [NOTE "..."]
#       [ICONS icon.png ...]
#       [HTML])                      also one self-contained TARGET-single.html
#
# Natively: the data files are copied beside the program at every build (so
# it runs from the build folder), installed with it into share/<TARGET>/
# (cmake --install, component TARGET), and the target TARGET_deb makes
# <build>/PACKAGE_VERSION_ARCH.deb, which installs the program into /usr/bin
# and its data into /usr/share/TARGET, depending on the tintorvanel package
# (the shared library and what it needs) and the DEPENDS:
#
#   cmake --build build --target mygame_deb
#
# With emscripten: the program becomes a page in TV_WEB_OUTPUT_DIR (default
# <build>/www), its data preloaded at the root of the page's file system,
# where vpc::data_path finds it; the folder is static files, for any web
# server. HTML adds TARGET-single.html beside it: the page, its style, its
# scripts, its WebAssembly and its data in one file that opens from a disk
# (no service worker, so no offline cache or home-screen install).
#
# The program's executable must keep the target's name (data_path looks in
# share/<executable's name>/).
include_guard(GLOBAL)
set(_TV_SHIP_DIR ${CMAKE_CURRENT_LIST_DIR})

function(tintorvanel_ship target)
  cmake_parse_arguments(PARSE_ARGV 1 S "HTML;RIGHT_BUTTON;KEYBOARD" "PACKAGE;VERSION;SUMMARY;DESCRIPTION;MAINTAINER;SECTION;TITLE;NOTE"
                        "DATA;DEPENDS;KEYS;ICONS")
  if(NOT TARGET ${target})
    message(FATAL_ERROR "tintorvanel_ship: no target ${target}")
  endif()
  if(S_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tintorvanel_ship: unknown arguments ${S_UNPARSED_ARGUMENTS}")
  endif()
  set(data)
  foreach(f ${S_DATA})
    get_filename_component(f ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "tintorvanel_ship(${target}): no data file ${f}")
    endif()
    list(APPEND data ${f})
  endforeach()

  if(EMSCRIPTEN)
    set(preload)
    foreach(f ${data})
      get_filename_component(name ${f} NAME)
      list(APPEND preload "${f}@/${name}")
    endforeach()
    # What the page and its one-file copy share: its words, keys and tools.
    set(shared_args)
    foreach(k TITLE NOTE)
      if(S_${k})
        list(APPEND shared_args ${k} "${S_${k}}")
      endif()
    endforeach()
    foreach(k KEYS ICONS)
      if(S_${k})
        list(APPEND shared_args ${k} ${S_${k}})
      endif()
    endforeach()
    foreach(k RIGHT_BUTTON KEYBOARD)
      if(S_${k})
        list(APPEND shared_args ${k})
      endif()
    endforeach()
    set(page_args ${shared_args})
    if(preload)
      list(APPEND page_args PRELOAD ${preload})
    endif()
    tintorvanel_web_page(${target} ${page_args})
    if(S_HTML)
      # The same program linked a second time with everything inside the
      # script (-sSINGLE_FILE, data embedded rather than preloaded), then the
      # page's shell, style and script put inline.
      get_target_property(sources ${target} SOURCES)
      get_target_property(libs ${target} LINK_LIBRARIES)
      get_target_property(src_dir ${target} SOURCE_DIR)
      set(single ${target}-single)
      set(abs_sources)
      foreach(s ${sources})
        get_filename_component(s ${s} ABSOLUTE BASE_DIR ${src_dir})
        list(APPEND abs_sources ${s})
      endforeach()
      add_executable(${single} ${abs_sources})
      target_link_libraries(${single} PRIVATE ${libs})
      get_target_property(defs ${target} COMPILE_DEFINITIONS)
      if(defs)
        target_compile_definitions(${single} PRIVATE ${defs})
      endif()
      set(one_dir ${CMAKE_CURRENT_BINARY_DIR}/${single}-build)
      set(saved_output ${TV_WEB_OUTPUT_DIR})
      set(TV_WEB_OUTPUT_DIR ${one_dir})
      tintorvanel_web_page(${single} OUTPUT_NAME ${target} NO_APP ${shared_args})
      set(TV_WEB_OUTPUT_DIR ${saved_output})
      target_link_options(${single} PRIVATE -sSINGLE_FILE=1)
      foreach(f ${data})
        get_filename_component(name ${f} NAME)
        target_link_options(${single} PRIVATE "SHELL:--embed-file ${f}@/${name}")
      endforeach()
      set_property(TARGET ${single} APPEND PROPERTY LINK_DEPENDS ${data})
      find_package(Python3 REQUIRED COMPONENTS Interpreter)
      add_custom_command(TARGET ${single} POST_BUILD
        COMMAND Python3::Interpreter ${_TV_SHIP_DIR}/tintorvanel-inline.py ${one_dir} ${target}
                ${TV_WEB_OUTPUT_DIR}/${target}-single.html
        VERBATIM)
    endif()
    return()
  endif()

  # Natively: the data beside the program, then installed with it.
  foreach(f ${data})
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} $<TARGET_FILE_DIR:${target}>
      VERBATIM)
  endforeach()
  include(GNUInstallDirs)
  # Installed into a prefix of its own, it still finds a library that is
  # not in a standard place (in /usr, no run path is needed).
  set_target_properties(${target} PROPERTIES INSTALL_RPATH_USE_LINK_PATH ON)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${target})
  if(data)
    install(FILES ${data} DESTINATION ${CMAKE_INSTALL_DATADIR}/${target} COMPONENT ${target})
  endif()

  if(NOT S_PACKAGE)
    string(TOLOWER "${target}" S_PACKAGE)
    string(REPLACE "_" "-" S_PACKAGE "${S_PACKAGE}")
  endif()
  if(NOT S_PACKAGE MATCHES "^[a-z0-9][a-z0-9+.-]+$")
    message(FATAL_ERROR "tintorvanel_ship(${target}): '${S_PACKAGE}' is no Debian package name "
                        "(lower-case letters, digits, + - . only): give PACKAGE")
  endif()
  if(NOT S_VERSION)
    set(S_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT S_VERSION)
    set(S_VERSION 0.1)
  endif()
  if(NOT S_SUMMARY)
    set(S_SUMMARY "${target}, a game on the Tintorvanel library")
  endif()
  if(NOT S_MAINTAINER)
    set(S_MAINTAINER "${target} maintainer <root@localhost>")
  endif()
  if(NOT S_SECTION)
    set(S_SECTION games)
  endif()
  # The tintorvanel package brings the shared library and every library
  # it needs; a program linked statically needs those too, by the same name.
  set(depends "tintorvanel (>= ${Tintorvanel_VERSION})" ${S_DEPENDS})
  list(JOIN depends ", " depends)
  string(REPLACE "\n" "\n " description "${S_DESCRIPTION}")
  string(REGEX REPLACE "\n \n" "\n .\n" description "${description}")
  set(control ${CMAKE_CURRENT_BINARY_DIR}/${target}-deb/control.in)
  file(WRITE ${control}
"Package: ${S_PACKAGE}
Version: ${S_VERSION}
Section: ${S_SECTION}
Priority: optional
Maintainer: ${S_MAINTAINER}
Depends: ${depends}
Description: ${S_SUMMARY}
")
  if(description)
    file(APPEND ${control} " ${description}\n")
  endif()
  add_custom_target(${target}_deb
    COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DCOMPONENT=${target} -DNAME=${S_PACKAGE}
            -DVERSION=${S_VERSION} -DCONTROL=${control} -DSTAGE=${CMAKE_CURRENT_BINARY_DIR}/${target}-deb/root
            -DOUT_DIR=${CMAKE_BINARY_DIR} -P ${_TV_SHIP_DIR}/TintorvanelDeb.cmake
    DEPENDS ${target}
    COMMENT "Packing ${target} as a Debian package"
    VERBATIM)
endfunction()
